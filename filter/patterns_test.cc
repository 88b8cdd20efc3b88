/*
 * Checks the pattern rules at three levels: one pattern against one line, a list judged by the two
 * keep tests, and a list loaded from disk. Expected results are 1 and 0, since the functions hand
 * back ints. The keep tests take their list from TestList in memory, so a failure there does not
 * involve the loader. The last test writes real files into a scratch drive and then runs the
 * loaded lists through the same keep tests.
 */
#include "filter/patterns.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testkit/testkit.h"

namespace filter {
namespace {

struct MatchCase {
  const char* pattern;
  const char* line;
  int expected;
};

TEST(PatternMatchesTest, SubstringUnlessThePatternHasAWildcard) {
  const MatchCase cases[] = {
      {"Ok", "VEQ Ok:\r\n", 1},   // anywhere in the line
      {"Ok", "VEQ ok:\r\n", 0},   // case counts
      {"Ok*", "VEQ Ok:\r\n", 0},  // a trailing '*' anchors at the start
      {"VEQ*", "VEQ Ok:\r\n", 1},
      {"", "anything\r\n", 1},  // the empty pattern is in every line
      {"x", "abc\r\n", 0},
      {"c", "abc\r\n", 1},
      {"50%", "a 50% cut\r\n", 1},  // '%' is plain text without '*' or '?'
      {"5%%", "a 50% cut\r\n", 0},
      {"a%c", "abc\r\n", 0},
      {"a%c*", "abc\r\n", 1},  // but a wildcard beside '*'
      {"A?B", "AXB\r\n", 0},   // anchored at both ends: the CR LF stays
      {"A?B??", "AXB\r\n", 1},
      {"*XB*", "AXB\r\n", 1},
      {"?XB\r\n", "AXB\r\n", 1},
      {"[Main menu: *]??", "[Main menu: top]\r\n", 1},
      {"[Main menu: *]??", "[Main menu: top]\n", 0},
      {"line\r", "a line\r\n", 1},  // substring across the line end
  };
  for (const auto& c : cases) {
    std::string line = c.line;
    EXPECT_EQ(c.expected, pattern_matches(line, make_pattern(c.pattern)))
        << "pattern \"" << c.pattern << "\" line \"" << c.line << "\"";
  }
}

// The needle starts at offset 300, so a search that stopped early or kept its offset in one byte
// would miss it. Cutting the line to 302 bytes leaves just "ne" of it, which must not match.
TEST(PatternMatchesTest, SubstringLooksAtEveryByteOfTheLine) {
  std::string line(300, 'a');
  line += "needle\r\n";
  EXPECT_EQ(1, pattern_matches(line, make_pattern("needle")));
  EXPECT_EQ(0, pattern_matches(line.substr(0, 302), make_pattern("needle")));
}

// A list built in memory the way load_pattern_list builds it.
struct TestList {
  explicit TestList(std::vector<std::string> texts) : texts(std::move(texts)) {
    // The loop reads the member through this->texts, because the parameter of the same name has
    // been moved from by now.
    for (const auto& t : this->texts) list.patterns[list.count++] = make_pattern(t.c_str());
  }
  std::vector<std::string> texts;
  PatternList list;
};

// The second line matches through the anchored "VEQ*" alone, so the tests must look beyond the
// first pattern. With an empty list nothing is listed: one test keeps each line and the other
// drops it.
TEST(KeepTestsTest, DropAndKeepAreMirrorImages) {
  TestList listed({"spam", "VEQ*"});
  TestList empty({});
  struct Case {
    const char* line;
    int keep_unless;
    int keep_if;
  } cases[] = {
      {"no spam here\r\n", 0, 1},
      {"VEQ Ok:\r\n", 0, 1},
      {"text\r\n", 1, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.keep_unless, keep_unless_listed(c.line, listed.list)) << c.line;
    EXPECT_EQ(c.keep_if, keep_if_listed(c.line, listed.list)) << c.line;
    EXPECT_EQ(1, keep_unless_listed(c.line, empty.list));
    EXPECT_EQ(0, keep_if_listed(c.line, empty.list));
  }
}

TEST(LoadPatternListTest, DecodesEscapesAndKeepsBlankLinesAsEmptyPatterns) {
  testkit::ScratchWorld world;
  testkit::ScratchWorld::write(world.host('C', "L.DEL"), "\\x41z\\tB\r\n\r\nplain\r\n");
  PatternList list;
  ASSERT_EQ(3, load_pattern_list("C:\\L.DEL", &list));
  EXPECT_STREQ("Az\tB", list.patterns[0].text);
  EXPECT_EQ(0u, list.patterns[1].length);
  EXPECT_EQ(5u, list.patterns[2].length);
  // The blank second line became an empty pattern, which is found in any line, so this list drops
  // everything.
  EXPECT_EQ(0, keep_unless_listed("anything\r\n", list));

  testkit::ScratchWorld::write(world.host('C', "EMPTY.DEL"), "");
  PatternList empty;
  // A file of no bytes still gives one empty pattern, unlike a missing file, which gives -1.
  ASSERT_EQ(1, load_pattern_list("C:\\EMPTY.DEL", &empty));
  EXPECT_EQ(1, keep_if_listed("anything\r\n", empty));

  PatternList missing;
  EXPECT_EQ(-1, load_pattern_list("C:\\NONE.DEL", &missing));
}

}  // namespace
}  // namespace filter
