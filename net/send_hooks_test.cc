#include "net/send_hooks.h"

#include <gtest/gtest.h>

namespace net {
namespace {

TEST(DotStuffed, EndsEveryLineInCrLfAndStuffsLeadingDotsOnly) {
  const struct {
    const char* what;
    std::string message;
    std::string wire;
    std::size_t lines;
  } cases[] = {
      {"nothing", "", "", 0},
      {"line feeds", "a\nb\n", "a\r\nb\r\n", 2},
      {"CR LF, the last line unended", "a\r\nb", "a\r\nb\r\n", 2},
      {"empty lines", "\n\r\n\n", "\r\n\r\n\r\n", 3},
      {"leading dots", ".\n..x\r\n.y", "..\r\n...x\r\n..y\r\n", 3},
      {"dots elsewhere", "x.\n .y\n", "x.\r\n .y\r\n", 2},
      {"a lone CR, a tab and 8-bit bytes", "a\rb\tcaf\xC3\xA9\x01\n", "a\rb\tcaf\xC3\xA9\x01\r\n",
       1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::size_t lines = 99;
    EXPECT_EQ(dot_stuffed(c.message, &lines), c.wire);
    EXPECT_EQ(lines, c.lines);
  }
}

TEST(WithLfEnds, TurnsCrLfIntoLineFeedsAndKeepsEverythingElse) {
  EXPECT_EQ(with_lf_ends("a\r\nb\r\n.\r\n"), "a\nb\n.\n");
  EXPECT_EQ(with_lf_ends("a\rb\n\r\r\nc\r"), "a\rb\n\r\nc\r");
  EXPECT_EQ(with_lf_ends("no end"), "no end");
}

}  // namespace
}  // namespace net
