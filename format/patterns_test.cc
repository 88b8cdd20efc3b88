#include "format/patterns.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "testkit/testkit.h"

namespace format {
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

TEST(PatternMatchesTest, SubstringLooksAtEveryByteOfTheLine) {
  std::string line(300, 'a');
  line += "needle\r\n";
  EXPECT_EQ(1, pattern_matches(line, make_pattern("needle")));
  EXPECT_EQ(0, pattern_matches(line.substr(0, 302), make_pattern("needle")));
}

// Builds a list in memory the way load_pattern_list builds it.
struct TestList {
  explicit TestList(std::vector<std::string> texts) : texts(std::move(texts)) {
    for (const auto& t : this->texts) list.patterns[list.count++] = make_pattern(t.c_str());
  }
  std::vector<std::string> texts;
  PatternList list;
};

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

// The whole-block search must answer for each line exactly as the line test
// does. The test runs random blocks of lines from a small alphabet (so that
// patterns hit often, overlap, and run across line ends) against lists of
// substring and wildcard patterns, with a line feed or an empty pattern among
// them.
TEST(BlockScanTest, AnswersAsTheLineTestDoesForEveryLine) {
  unsigned seed = 42;
  auto next = [&seed](unsigned n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % n;
  };
  const std::string alphabet = "ab-\r\n\0";
  auto text = [&](std::size_t max) {
    std::string t;
    for (std::size_t i = 0, n = next(static_cast<unsigned>(max)); i < n; ++i)
      t += alphabet[next(6)];
    return t;
  };
  for (int round = 0; round < 400; ++round) {
    std::vector<std::string> texts;
    for (unsigned i = 0, n = 1 + next(4); i < n; ++i) {
      std::string p = text(5);
      p.erase(std::remove(p.begin(), p.end(), '\0'), p.end());  // a pattern is a C string
      if (next(4) == 0) p += next(2) == 0 ? "*" : "?";
      if (round % 50 == 7 && i == 0) p.clear();
      texts.push_back(p);
    }
    TestList patterns(texts);
    std::string block;
    for (unsigned i = 0, n = next(12); i < n; ++i) block += text(12) + "\n";
    if (next(3) == 0) block += text(6);  // a last line without its line feed
    BlockScan scan(patterns.list);
    scan.scan(block);
    std::size_t at = 0;
    while (at < block.size()) {
      std::size_t lf = block.find('\n', at);
      std::size_t next_at = lf == std::string::npos ? block.size() : lf + 1;
      std::string line = block.substr(at, next_at - at);  // zero-terminated for the line test
      EXPECT_EQ(scan.listed(std::string_view(block).substr(at, next_at - at)),
                keep_if_listed(line, patterns.list) == 1)
          << "round " << round << " line at " << at;
      at = next_at;
    }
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
  EXPECT_EQ(0, keep_unless_listed("anything\r\n", list));

  testkit::ScratchWorld::write(world.host('C', "EMPTY.DEL"), "");
  PatternList empty;
  ASSERT_EQ(1, load_pattern_list("C:\\EMPTY.DEL", &empty));
  EXPECT_EQ(1, keep_if_listed("anything\r\n", empty));

  PatternList missing;
  EXPECT_EQ(-1, load_pattern_list("C:\\NONE.DEL", &missing));
}

}  // namespace
}  // namespace format
