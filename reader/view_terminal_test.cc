// These tests put text on a real terminal (a pseudo-terminal under a UTF-8 locale): wide characters
// take the columns curses gives them, so no row runs into the next, and a search typed in capitals
// beyond ASCII finds its text.
#include <gtest/gtest.h>

#include <string>

#include "reader/sample_home.h"
#include "reader/test_terminal.h"
#include "testkit/testkit.h"

namespace {

using reader::SampleHome;
using reader::Terminal;
using testkit::ScratchWorld;

const std::string kRocket = "\xf0\x9f\x9a\x80";
const std::string kCoffee = "\xe2\x98\x95";

std::string repeated(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

class ViewTerminalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ScratchWorld::write(home_.host("CORVANE/JOINED.TXT"),
                        "c/t                             e C:\\CORVANE\\C\\T.TXT\r\n");
    ScratchWorld::make_dirs(home_.host("CORVANE/C"));
    ScratchWorld::write(
        home_.host("CORVANE/C/T.TXT"),
        testkit::crlf("==========================\nc/t #1, from anna, 100 chars, Mon Dec 21 "
                      "19:12:44 2026\n--------------------------\n" +
                      repeated(kRocket, 50) + "\nafter the rockets\n" + repeated(kCoffee, 45) +
                      "\nafter the coffee\nWir trafen uns in K\xc3\xb6ln.\n"));
  }
  SampleHome home_;
};

TEST_F(ViewTerminalTest, WideCharactersStayInTheirRows) {
  Terminal terminal(home_, {"LC_ALL=C.UTF-8"});
  ASSERT_TRUE(terminal.started());
  ASSERT_TRUE(terminal.shows("c/t"));
  terminal.type("\r\r");
  ASSERT_TRUE(terminal.shows("after the coffee"));
  // Wrapped, 40 rockets fill the 80 columns and 10 go on; the coffee wraps the same way.
  EXPECT_TRUE(terminal.row_is(3, repeated(kRocket, 40)));
  EXPECT_TRUE(terminal.row_is(4, repeated(kRocket, 10)));
  EXPECT_TRUE(terminal.row_is(5, "after the rockets"));
  EXPECT_TRUE(terminal.row_is(6, repeated(kCoffee, 40)));
  EXPECT_TRUE(terminal.row_is(7, repeated(kCoffee, 5)));
  EXPECT_TRUE(terminal.row_is(8, "after the coffee"));
  // The test kit's terminal gives each character one cell, so it can read only a screen drawn
  // wholly right; checking cut rows is left to the layout's tests.
  terminal.type("/K\xc3\x96LN\r");
  ASSERT_TRUE(terminal.shows("1 message holds \"K\xc3\x96LN\"."));
  EXPECT_TRUE(terminal.shows("Wir trafen uns in K\xc3\xb6ln."));
  terminal.type("Q");
  EXPECT_EQ(terminal.ended(), 0);
}

}  // namespace
