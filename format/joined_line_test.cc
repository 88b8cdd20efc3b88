#include "format/joined_line.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testkit/testkit.h"

namespace {

using namespace std::string_literals;

TEST(JoinedLineTest, ParseTable) {
  const std::string path64 = "C:\\" + std::string(55, 'P') + "\\T.TXT";
  ASSERT_EQ(path64.size(), 64u);
  struct Case {
    std::string line;
    format::LineParse result;
    const char* conference;
    const char* topic;
    char letter;
    std::string path;
  };
  const Case cases[] = {
      {"ibm.pc/tools                    e C:\\CORVANE\\IBM_PC\\TOOLS.TXT",
       format::LineParse::kRecord, "ibm.pc", "tools", 'e', "C:\\CORVANE\\IBM_PC\\TOOLS.TXT"},
      // A conference name may hold blanks, and any white space may stand
      // between the fields.
      {"manual pages/tar.1\t o   C:\\CORVANE\\MANUAAGES\\TAR_1.TXT", format::LineParse::kRecord,
       "manual pages", "tar.1", 'o', "C:\\CORVANE\\MANUAAGES\\TAR_1.TXT"},
      {"a/b e " + path64, format::LineParse::kRecord, "a", "b", 'e', path64},
      // A path that no record can hold is reported as such and never cut.
      {"a/b e " + path64 + "X", format::LineParse::kPathTooLong, "a", "b", 'e', path64 + "X"},
      {"a/b e", format::LineParse::kNoRecord, "", "", 0, ""},
      {"", format::LineParse::kNoRecord, "", "", 0, ""},
      {"/b e C:\\X.TXT", format::LineParse::kNoRecord, "", "", 0, ""},
      {"a/b e C:\\A\\B.TXT\0XYZ"s, format::LineParse::kRecord, "a", "b", 'e', "C:\\A\\B.TXT"},
      {"a/b\0e C:\\A\\B.TXT"s, format::LineParse::kNoRecord, "", "", 0, ""},
  };
  for (const Case& c : cases) {
    format::LineFields fields;
    ASSERT_EQ(format::parse_line(c.line, &fields), c.result) << c.line;
    if (c.result == format::LineParse::kNoRecord) continue;
    EXPECT_EQ(fields.conference, c.conference) << c.line;
    EXPECT_EQ(fields.topic, c.topic) << c.line;
    EXPECT_EQ(fields.mode_letter, c.letter) << c.line;
    EXPECT_EQ(fields.path, c.path) << c.line;
  }

  // A formatted line reads back as it was written.
  const std::string line =
      format::format_line("manual pages", "tar.1", 'e', "C:\\CORVANE\\M\\T.TXT");
  EXPECT_EQ(line, "manual pages/tar.1              e C:\\CORVANE\\M\\T.TXT");
  format::LineFields fields;
  ASSERT_EQ(format::parse_line(line, &fields), format::LineParse::kRecord);
  EXPECT_EQ(fields.topic_name(), "manual pages/tar.1");
  EXPECT_FALSE(fields.rewrites());
  fields.mode_letter = 'O';
  EXPECT_TRUE(fields.rewrites());
}

TEST(JoinedLineTest, FileIsReadWholeWhateverItHolds) {
  testkit::ScratchWorld world;
  const std::string host = world.host('C', "JOINED.TXT");
  std::vector<std::string> lines = {"stale"};
  EXPECT_EQ(format::read_joined_file("C:\\JOINED.TXT", &lines), 0);
  EXPECT_TRUE(lines.empty());

  // An end-of-file mark, a NUL, a lone CR, a line far over any buffer and a
  // last line without its line end are all kept.
  const std::string long_line(70000, 'x');
  testkit::ScratchWorld::write(host, "one\r\nt\x1aw\0o\r\n\r\nc\rr\n"s + long_line + "\r\nlast\0"s);
  ASSERT_EQ(format::read_joined_file("C:\\JOINED.TXT", &lines), 6);
  EXPECT_EQ(lines[0], "one");
  EXPECT_EQ(lines[1], "t\x1aw\0o"s);
  EXPECT_EQ(lines[2], "");
  EXPECT_EQ(lines[3], "c\rr");
  EXPECT_EQ(lines[4], long_line);
  EXPECT_EQ(lines[5], "last\0"s);

  // A list that is there but cannot be read is not an empty list.
  std::filesystem::remove(host);
  std::filesystem::create_directory(host);
  EXPECT_EQ(format::read_joined_file("C:\\JOINED.TXT", &lines), format::kCannotRead);
}

}  // namespace
