#include "testkit/terminal_screen.h"

#include <gtest/gtest.h>

namespace testkit {
namespace {

TEST(TerminalScreen, CursorMovesErasesAndTheDeferredWrap) {
  TerminalScreen screen(4, 10);
  screen.feed("hello\r\nworld\x1b[1;3HLL\x1b[2;4H\x1b[K");
  EXPECT_EQ(screen.text(), "heLLo\nwor\n\n\n");
  // Writing the last column waits with the wrap until the next character.
  screen.feed("\x1b[3;1H0123456789");
  EXPECT_EQ(screen.row(2), "0123456789");
  screen.feed("x");
  EXPECT_EQ(screen.row(3), "x");
  screen.feed("\x1b[H\x1b[2J\x1b[7mbar\x1b[m\x1b(B\x1b[?25l\x1b[2;2H\xc3\xb6\x1b[3b");
  EXPECT_EQ(screen.text(), "bar\n \xc3\xb6\xc3\xb6\xc3\xb6\xc3\xb6\n\n\n");
}

TEST(TerminalScreen, ScrollingRegionsAndLineEdits) {
  TerminalScreen screen(4, 6);
  screen.feed("a\r\nb\r\nc\r\nd");
  screen.feed("\x1b[2;3r\x1b[3;1H\n");  // a line feed at the region's foot
  EXPECT_EQ(screen.text(), "a\nc\n\nd\n");
  screen.feed("\x1b[r\x1b[2;1H\x1b[L");
  EXPECT_EQ(screen.text(), "a\n\nc\n\n");
  screen.feed("\x1b[1;1H\x1bM");  // reverse index at the top
  EXPECT_EQ(screen.text(), "\na\n\nc\n");
  screen.feed("\x1b[2;1Habcd\x1b[2;2H\x1b[2P\x1b[1@");
  EXPECT_EQ(screen.row(1), "a d");
  screen.resize(2, 3);
  EXPECT_EQ(screen.text(), "\na d\n");
}

}  // namespace
}  // namespace testkit
