/*
 * Checks the parsing of status lines and the meanings of codes, first against fixed strings and
 * then against real runs of the tools. In those runs a tool is driven into a failure, its output
 * goes through find_status_line, and the code and second value found there go to status_meaning,
 * whose words must equal the ones in the tool's own table. The runs need the built programs and a
 * scratch drive C with a home directory on it.
 */
#include "session/tool_status.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "filter/trfilter_status.h"
#include "indexer/trindex_status.h"
#include "mailtool/trmail_status.h"
#include "testkit/testkit.h"
#include "updater/trupdate_status.h"

namespace {

TEST(ToolStatusTest, FindsAndSplitsTheStatusLine) {
  session::ToolStatus status;
  // The first line lacks the prefix and is passed over. The same status object serves the later
  // calls too, since each successful call overwrites all four of its members.
  ASSERT_TRUE(session::find_status_line(
      "Update: C:\\CORVANE\\A\\B.TXT\nTRSYSERROR,C:\\CORVANE\\TRTOOLS\\TRUPDATE.EXE,27,2\n",
      &status));
  EXPECT_EQ(status.program, "C:\\CORVANE\\TRTOOLS\\TRUPDATE.EXE");
  EXPECT_EQ(status.code, 27u);
  EXPECT_EQ(status.second, 2);
  EXPECT_EQ(status.line, "TRSYSERROR,C:\\CORVANE\\TRTOOLS\\TRUPDATE.EXE,27,2");

  // Covers a name with commas, an empty name, a negative second value, and no line end.
  ASSERT_TRUE(session::find_status_line("TRSYSERROR,a,b,34,-3", &status));
  // Splitting from the left would give "a" here and take "b" for the code.
  EXPECT_EQ(status.program, "a,b");
  EXPECT_EQ(status.code, 34u);
  EXPECT_EQ(status.second, -3);
  ASSERT_TRUE(session::find_status_line("TRSYSERROR,,9,-1\n", &status));
  EXPECT_EQ(status.program, "");
  EXPECT_EQ(status.code, 9u);

  // Only a line that begins with the prefix is a status line.
  EXPECT_FALSE(session::find_status_line("Cleaning: X\n  TRSYSERROR,X,1,2\n", &status));
  // Empty output never enters the search loop, so the result is false without a line being looked
  // at.
  EXPECT_FALSE(session::find_status_line("", &status));
}

TEST(ToolStatusTest, MeaningsFollowToolCodeAndSecondValue) {
  EXPECT_EQ(session::status_meaning("TRUPDATE", 27, 0),
            "the capture ends before all lines of a message are read");
  // Code 28 is looked up with the second values 0 and 13 and must give different words, so a
  // lookup that ignored the second value would fail one of these two checks.
  EXPECT_EQ(session::status_meaning("TRUPDATE", 28, 0), "writing JOINED.TXT back fails");
  EXPECT_EQ(session::status_meaning("TRUPDATE", 28, 13),
            "a write to a topic file, the updated-topics list or NEW_MESS.LOG fails");
  EXPECT_EQ(session::status_meaning("TRMAIL", 34, -4),
            "the capture ends before a message's subject line");
  EXPECT_EQ(session::status_meaning("TRFILTER", 128, 28), "the disk is full");
  EXPECT_EQ(session::status_meaning("TRINDEX", 12, 2), "JOINED.TXT cannot be opened for reading");
  // Codes belong to their tool, so TRFILTER has no code 27.
  EXPECT_EQ(session::status_meaning("TRFILTER", 27, 0),
            "a status code that this session does not know");
  EXPECT_STREQ(session::errno_words(28), "no space left on device");
  EXPECT_STREQ(session::errno_words(5), "");
}

// What a tool emits and what the session says of it come from one table: each tool run here into a
// failure ends with the named code it declares, and the session explains that code with the words
// beside it.
TEST(ToolStatusTest, TheWordsForAStatusAreTheToolsOwnForTheCodeItEmits) {
  testkit::ScratchWorld world("C");
  testkit::ScratchWorld::make_dirs(world.host('C', "CORVANE/TRNEW"));
  // EMPTY.QVF exists with no bytes and NOTMAIL.QVF holds one line that is no message, while
  // NONE.QVF and NONE.LST, named in the cases below, are never created.
  testkit::ScratchWorld::write(world.host('C', "CORVANE/TRNEW/EMPTY.QVF"), "");
  testkit::ScratchWorld::write(world.host('C', "CORVANE/TRNEW/NOTMAIL.QVF"), "hello\r\n");
  const std::vector<std::string> home = {"TRDIR=C:\\CORVANE"};
  struct Case {
    // The upper-case name serves both as the tool's argv[0] and as the key for status_meaning;
    // program is the name under which testkit finds the executable.
    const char* tool;
    const char* program;
    std::vector<std::string> args;
    std::vector<std::string> env;
    // Only the code is fixed in advance. The second value is taken from the tool's output, so a
    // case does not have to state it.
    unsigned short code;
    const shared::StatusWords* table;
    // The table is held as a pointer, which loses the array's length, so the row count travels
    // beside it.
    std::size_t rows;
  };
  // The input decides how far a tool gets: TRUPDATE reports kStatusCapture for the absent NONE.QVF
  // but kStatusIndex for EMPTY.QVF, which is there. The cases share one scratch world, so a file
  // that one run left behind would be seen by the next.
  const Case cases[] = {
      {"TRUPDATE",
       "trupdate",
       {},
       home,
       updater::kStatusNoArgument,
       updater::kStatusWords,
       std::size(updater::kStatusWords)},
      {"TRUPDATE",
       "trupdate",
       {"C:\\CORVANE\\TRNEW\\NONE.QVF"},
       home,
       updater::kStatusCapture,
       updater::kStatusWords,
       std::size(updater::kStatusWords)},
      {"TRUPDATE",
       "trupdate",
       {"C:\\CORVANE\\TRNEW\\EMPTY.QVF"},
       home,
       updater::kStatusIndex,
       updater::kStatusWords,
       std::size(updater::kStatusWords)},
      {"TRINDEX",
       "trindex",
       {"C:\\NONE.LST"},
       home,
       indexer::kArgumentFileFailed,
       indexer::kStatusWords,
       std::size(indexer::kStatusWords)},
      {"TRINDEX",
       "trindex",
       {},
       home,
       indexer::kJoinedFileFailed,
       indexer::kStatusWords,
       std::size(indexer::kStatusWords)},
      {"TRMAIL",
       "trmail",
       {},
       home,
       mailtool::kStatusNoArgument,
       mailtool::kStatusWords,
       std::size(mailtool::kStatusWords)},
      {"TRMAIL",
       "trmail",
       {"C:\\CORVANE\\TRNEW\\EMPTY.QVF"},
       home,
       mailtool::kStatusCaptureOpen,
       mailtool::kStatusWords,
       std::size(mailtool::kStatusWords)},
      {"TRMAIL",
       "trmail",
       {"C:\\CORVANE\\TRNEW\\NOTMAIL.QVF"},
       home,
       mailtool::kStatusNoSenderLine,
       mailtool::kStatusWords,
       std::size(mailtool::kStatusWords)},
      {"TRFILTER",
       "trfilter",
       {},
       {},
       filter::kStatusNoHome,
       filter::kStatusWords,
       std::size(filter::kStatusWords)},
      {"TRFILTER",
       "trfilter",
       {},
       home,
       filter::kStatusMapOpen,
       filter::kStatusWords,
       std::size(filter::kStatusWords)},
  };
  for (const Case& c : cases) {
    // A system configuration file would give the home.
    if (c.env.empty() && c.code == filter::kStatusNoHome && testkit::system_config_present()) {
      continue;
    }
    std::vector<std::string> argv = {c.tool};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    platform::HostRun run = testkit::run(testkit::bin(c.program), argv, c.env);
    session::ToolStatus status;
    // Stops the whole test when no status line is found, because the checks below would otherwise
    // compare the zeros of a fresh status.
    ASSERT_TRUE(session::find_status_line(run.out, &status)) << c.tool << ": " << run.out;
    EXPECT_EQ(status.code, c.code) << run.out;
    const char* words = nullptr;
    // Repeats the first-match rule of status_meaning on the tool's own table alone. A code that
    // only the shared table explains therefore leaves words null and fails the check after the
    // loop.
    for (std::size_t i = 0; i < c.rows && words == nullptr; ++i) {
      const shared::StatusWords& row = c.table[i];
      if (row.code == c.code && (row.second == shared::kAnySecond || row.second == status.second))
        words = row.words;
    }
    ASSERT_NE(words, nullptr) << c.tool << " " << c.code;
    // Both sides use the second value that the tool printed, so the comparison holds for whichever
    // row of the code that value selects.
    EXPECT_EQ(session::status_meaning(c.tool, status.code, status.second), words) << run.out;
  }
}

}  // namespace
