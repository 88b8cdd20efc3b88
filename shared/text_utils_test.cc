#include "shared/text_utils.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "testkit/testkit.h"

namespace {

using shared::LineArray;

// Returns the lines of a loaded array up to its null entry.
std::vector<std::string> lines_of(const LineArray& lines, int count) {
  // Reads exactly `count` entries, so the count must have been checked first: building a string
  // from the null entry behind the last line would be undefined.
  std::vector<std::string> out;
  for (int i = 0; i < count; ++i) out.emplace_back(lines[i]);
  return out;
}

// One row of the table. The size of `expected` doubles as the expected return value, so a row
// needs no separate count.
struct LoadCase {
  const char* what;
  std::string bytes;
  int slots;
  bool decode;
  std::vector<std::string> expected;
};

TEST(LoadLinesTest, SplitsInPlace) {
  const LoadCase cases[] = {
      {"CR LF lines", "A\r\nB\r\n", 10, false, {"A", "B"}},
      {"empty line between", "A\r\n\r\nB\r\n", 10, false, {"A", "", "B"}},
      {"no final line break", "A\r\nB", 10, false, {"A", "B"}},
      {"empty file", "", 10, false, {""}},
      {"slots cut the lines", "L1\r\nL2\r\nL3\r\nL4\r\nL5\r\n", 3, false, {"L1", "L2"}},
      {"LF lines are not decoded", "x\\ty\nB\\n\n", 10, true, {"x\\ty", "B\\n"}},
      {"first CR ends the line", "ab\rcd\r\n", 10, false, {"ab"}},
      {"decoded at its CR", "x\\ty\r\n", 10, true, {"x\ty"}},
      {"not decoded without the flag", "x\\ty\r\n", 10, false, {"x\\ty"}},
      {"each escape its own digits", "\\x41\\x42\r\n", 10, true, {"AB"}},
      {"last line without break not decoded", "A\\t\r\nx\\ty", 10, true, {"A\t", "x\\ty"}},
      {"decoded once, up to its first CR", "a\\tb\rc\\td\r\nE\r\n", 10, true, {"a\tb", "E"}},
      {"lone LF at the end starts no line", "A\n", 10, false, {"A"}},
      {"text after the last LF is a line", "A\nB\nC", 10, false, {"A", "B", "C"}},
  };
  testkit::ScratchWorld world;
  for (const LoadCase& c : cases) {
    SCOPED_TRACE(c.what);
    testkit::ScratchWorld::write(world.host('C', "LIST.TXT"), c.bytes);
    LineArray lines;
    int count = shared::load_lines("C:\\LIST.TXT", lines, c.slots, c.decode);
    ASSERT_EQ(count, static_cast<int>(c.expected.size()));
    EXPECT_EQ(lines_of(lines, count), c.expected);
    EXPECT_EQ(lines[count], nullptr);
    // The text lies right after the slots, in the same block.
    EXPECT_EQ(lines[0], reinterpret_cast<char*>(lines.get() + c.slots));
  }
}

TEST(LoadLinesTest, FailuresLeaveTheOutParameterAlone) {
  testkit::ScratchWorld world;
  LineArray lines;
  EXPECT_EQ(shared::load_lines("C:\\MISSING.TXT", lines, 10, false), -1);
  EXPECT_EQ(lines, nullptr);

  // Fewer than two slots leave no room for the first line and the null entry.
  testkit::ScratchWorld::write(world.host('C', "ONE.TXT"), "A\r\n");
  EXPECT_EQ(shared::load_lines("C:\\ONE.TXT", lines, 1, false), -3);
  EXPECT_EQ(lines, nullptr);
}

TEST(LoadLinesTest, LoadsFilesOver64KWhole) {
  testkit::ScratchWorld world;
  std::string bytes;
  const int kLines = 20000;
  char line[32];
  for (int i = 0; i < kLines; ++i) {
    std::snprintf(line, sizeof line, "line %05d\r\n", i);
    bytes += line;
  }
  ASSERT_GT(bytes.size(), 65536u);
  testkit::ScratchWorld::write(world.host('C', "BIG.TXT"), bytes);
  LineArray lines;
  ASSERT_EQ(shared::load_lines("C:\\BIG.TXT", lines, kLines + 1, false), kLines);
  EXPECT_STREQ(lines[0], "line 00000");
  EXPECT_STREQ(lines[kLines - 1], "line 19999");
  EXPECT_EQ(lines[kLines], nullptr);
}

TEST(DecodeEscapesTest, Table) {
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"\\x41", "A"},
      {"\\x7e", "~"},
      {"\\x414", "\x14"},
      {"\\x4142", std::string("\x14") + "2"},
      {"\\x1fF", "\xff"},
      {"\\xfff", "\xff"},  // the low 8 bits of 0xFFF
      {"\\\"\\\\", "\"\\"},
      {"\\a\\b\\f\\n\\r\\t", "\a\b\f\n\r\t"},
      {"a\\\\tb", "a\\tb"},
      // These are not escapes: the backslash stays and the next byte is read as
      // usual.
      {"\\N", "\\N"},
      {"\\q\\t", "\\q\t"},
      {"\\x", "\\x"},
      {"\\xg1", "\\xg1"},
      {"\\'\\?\\v\\101", "\\'\\?\\v\\101"},
      {"ab\\", "ab\\"},
      {"", ""},
      {"plain text", "plain text"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    std::vector<char> buf(c.in.begin(), c.in.end());
    buf.push_back('\0');
    char* result = shared::decode_escapes(buf.data());
    EXPECT_EQ(result, buf.data());
    EXPECT_EQ(std::string(result), c.out);
  }
}

TEST(DecodeEscapesTest, ZeroesWhatTheDecodedTextNoLongerCovers) {
  char buf[] = "\\x41\\x42\\tZ";
  const std::size_t old_length = std::strlen(buf);
  shared::decode_escapes(buf);
  EXPECT_STREQ(buf, "AB\tZ");
  for (std::size_t i = 4; i <= old_length; ++i) EXPECT_EQ(buf[i], '\0') << "byte " << i;
}

TEST(WildcardMatchTest, Table) {
  struct Case {
    const char* text;
    const char* pattern;
    int expected;
  };
  const Case cases[] = {
      {"AXB", "A*", 1},       {"AXB", "A?B", 1},
      {"AXB\r\n", "A?B", 0},  {"AXB\r\n", "*X*", 1},
      {"AXB\r\n", "A%B*", 1}, {"", "", 1},
      {"A", "", 0},           {"", "A", 0},
      {"", "*", 1},           {"anything at all", "*", 1},
      {"A", "A*", 1},         {"A", "A**", 0},    // the second '*' needs a byte to be tried at
      {"AB", "A**", 1},       {"axb", "A?B", 0},  // bytes compare exactly
      {"AxBy", "A*B", 0},     {"AxxBxxC", "A*B*C", 1},
      {"AB", "A*B", 1},       {"", "*B", 0},
      {"AB", "AB?", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(shared::wildcard_match(c.text, c.pattern), c.expected)
        << "text \"" << c.text << "\" pattern \"" << c.pattern << "\"";
  }
}

TEST(StringEditTest, StripTrailingRemovesEveryTrailingOccurrence) {
  struct Case {
    const char* in;
    char c;
    const char* out;
  };
  const Case cases[] = {
      {"   ", ' ', ""},   {"ab\n\n", '\n', "ab"}, {"a b ", ' ', "a b"},
      {"xax", 'x', "xa"}, {"", ' ', ""},          {"keep", ' ', "keep"},
  };
  for (const Case& c : cases) {
    std::string s = c.in;
    EXPECT_EQ(shared::strip_trailing(s.data(), c.c), s.data());
    EXPECT_STREQ(s.c_str(), c.out) << "from \"" << c.in << "\"";
  }
}

TEST(StringEditTest, ReplaceCharReplacesEveryOccurrence) {
  std::string s = "a.b*c..d";
  EXPECT_EQ(shared::replace_char(s.data(), '.', '_'), s.data());
  EXPECT_STREQ(s.c_str(), "a_b*c__d");
  std::string empty;
  EXPECT_STREQ(shared::replace_char(empty.data(), '.', '_'), "");
}

}  // namespace

TEST(LinePartsTest, PartsOf1023CharactersAtLeastOne) {
  struct Case {
    std::size_t characters;
    std::size_t parts;
  };
  const Case cases[] = {{0, 1},
                        {1, 1},
                        {1023, 1},
                        {1024, 2},
                        {2046, 2},
                        {2047, 3},
                        {65535 * 1023, 65535},
                        {65535 * 1023 + 1, 65536}};
  for (const Case& c : cases) {
    EXPECT_EQ(c.parts, shared::line_parts(c.characters)) << c.characters << " characters";
  }
}

TEST(TextAfterEndMark, OnlyBytesBeyondTheFirstCtrlZCount) {
  testkit::ScratchWorld world("C");
  struct Case {
    const char* name;
    std::string bytes;
    bool expected;
  };
  const std::vector<Case> cases = {
      {"NONE.TXT", "a\r\nb\r\n", false},
      {"AT_END.TXT", "a\r\n\x1a", false},
      {"MARKS.TXT", "a\r\n\x1a\x1a\x1a", false},
      {"TEXT.TXT",
       "a\r\n\x1a"
       "b\r\n",
       true},
      {"FAR.TXT", std::string(70000, 'x') + "\x1a" + std::string(70000, '\x1a') + "y", true},
  };
  for (const Case& c : cases) {
    testkit::ScratchWorld::write(world.host('C', c.name), c.bytes);
    EXPECT_EQ(shared::text_after_end_mark((std::string("C:\\") + c.name).c_str()), c.expected)
        << c.name;
  }
  EXPECT_FALSE(shared::text_after_end_mark("C:\\MISSING.TXT"));
}

TEST(ReadNumberTest, TakesOnlyWholeDecimalDigitsWithinTheType) {
  const struct {
    const char* text;
    bool read;
    std::uint64_t value;
  } cases[] = {
      {"0", true, 0},           {"0042", true, 42}, {"4294967295", true, 4294967295u},
      {"", false, 0},           {"+1", false, 0},   {"-1", false, 0},
      {" 1", false, 0},         {"1 ", false, 0},   {"12a", false, 0},
      {"4294967296", false, 0},  // one past std::uint32_t
  };
  for (const auto& c : cases) {
    std::uint32_t narrow = 7;
    EXPECT_EQ(shared::read_number(c.text, &narrow), c.read) << '"' << c.text << '"';
    if (c.read) {
      EXPECT_EQ(narrow, c.value) << c.text;
    }
  }
  // A signed type takes no minus sign either, and stops at its own limit.
  std::int64_t wide = 0;
  EXPECT_TRUE(shared::read_number("9223372036854775807", &wide));
  EXPECT_EQ(wide, INT64_MAX);
  EXPECT_FALSE(shared::read_number("9223372036854775808", &wide));
  EXPECT_FALSE(shared::read_number("-5", &wide));
}
