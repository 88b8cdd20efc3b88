#include "session/tool_status.h"

#include <gtest/gtest.h>

namespace {

TEST(ToolStatusTest, FindsAndSplitsTheStatusLine) {
  session::ToolStatus status;
  ASSERT_TRUE(session::find_status_line(
      "Update: C:\\CORVANE\\A\\B.TXT\nTRSYSERROR,C:\\CORVANE\\TRTOOLS\\TRUPDATE.EXE,27,2\n",
      &status));
  EXPECT_EQ(status.program, "C:\\CORVANE\\TRTOOLS\\TRUPDATE.EXE");
  EXPECT_EQ(status.code, 27u);
  EXPECT_EQ(status.second, 2);
  EXPECT_EQ(status.line, "TRSYSERROR,C:\\CORVANE\\TRTOOLS\\TRUPDATE.EXE,27,2");

  // A name with commas, an empty name, a negative second value, no line end.
  ASSERT_TRUE(session::find_status_line("TRSYSERROR,a,b,34,-3", &status));
  EXPECT_EQ(status.program, "a,b");
  EXPECT_EQ(status.code, 34u);
  EXPECT_EQ(status.second, -3);
  ASSERT_TRUE(session::find_status_line("TRSYSERROR,,9,-1\n", &status));
  EXPECT_EQ(status.program, "");
  EXPECT_EQ(status.code, 9u);

  // Only a line that begins with the prefix is a status line.
  EXPECT_FALSE(session::find_status_line("Cleaning: X\n  TRSYSERROR,X,1,2\n", &status));
  EXPECT_FALSE(session::find_status_line("", &status));
}

TEST(ToolStatusTest, MeaningsFollowToolCodeAndSecondValue) {
  EXPECT_EQ(session::status_meaning("TRUPDATE", 27, 0),
            "the capture ends before all lines of a message are read");
  EXPECT_EQ(session::status_meaning("TRUPDATE", 28, 0), "writing JOINED.TXT back fails");
  EXPECT_EQ(session::status_meaning("TRUPDATE", 28, 13),
            "a write to a topic file, the updated-topics list or NEW_MESS.LOG fails");
  EXPECT_EQ(session::status_meaning("TRMAIL", 34, -4),
            "the capture ends before a message's subject line");
  EXPECT_EQ(session::status_meaning("TRFILTER", 128, 28), "the disk is full");
  EXPECT_EQ(session::status_meaning("TRINDEX", 12, 2), "JOINED.TXT cannot be opened for reading");
  // Codes belong to their tool: TRFILTER has no code 27.
  EXPECT_EQ(session::status_meaning("TRFILTER", 27, 0),
            "a status code that this session does not know");
  EXPECT_STREQ(session::errno_words(28), "no space left on device");
  EXPECT_STREQ(session::errno_words(5), "");
}

}  // namespace
