// These tests run the reader while cycles run. Real cycles (tarvo FILE) file into a topic that the
// reader has open, appending and, with a number that comes late, making the check rewrite the
// topic's tail. The reader, driven through the pseudo-terminal, must show and mark the message that
// each list names.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "reader/browser.h"
#include "reader/library.h"
#include "reader/sample_home.h"
#include "reader/test_terminal.h"
#include "testkit/testkit.h"

namespace {

using reader::SampleHome;
using reader::Terminal;
using testkit::ScratchWorld;

constexpr char kTopic[] = "live/walk";

std::string message(std::uint32_t number) {
  const std::string n = std::to_string(number);
  return "==========================\n" + std::string(kTopic) + " #" + n +
         ", from zed, 40 chars, Wed Dec 23 08:00:00 2026\n"
         "--------------------------\n"
         "Text of message " +
         n + " alone.\n";
}

class LiveTest : public ::testing::Test {
 protected:
  void SetUp() override { home_.file(); }

  // Files the messages with a cycle of their own, as tarvo FILE does.
  void file(const std::vector<std::uint32_t>& numbers) {
    std::string text;
    for (std::uint32_t n : numbers) text += message(n);
    const std::string capture = home_.host("evening/live" + std::to_string(captures_++) + ".cap");
    ScratchWorld::write(capture, testkit::crlf(text));
    home_.file({"-n", capture});
  }

  std::string topic_file() const {
    return ScratchWorld::read(home_.home_host() + "/LIVE/WALK.TXT");
  }
  std::string marks() const { return ScratchWorld::read(home_.home_host() + "/TRMARKS.TXT"); }

  // Checks that the view of message `number` is all that message's: its title, its header line and
  // its text.
  ::testing::AssertionResult shows_message(Terminal& terminal, std::uint32_t number) {
    const std::string n = std::to_string(number);
    ::testing::AssertionResult title =
        terminal.shows("Corvane reader - " + std::string(kTopic) + " #" + n + " (");
    if (!title) return title;
    ::testing::AssertionResult header = terminal.row_is(
        1, std::string(kTopic) + " #" + n + ", from zed, 40 chars, Wed Dec 23 08:00:00 2026");
    if (!header) return header;
    shown_.insert(number);
    return terminal.row_is(3, "Text of message " + n + " alone.");
  }

  SampleHome home_;
  int captures_ = 0;
  std::set<std::uint32_t> shown_;
};

TEST_F(LiveTest, CyclesThatAppendAndRewriteWhileTheReaderWalksAndMarks) {
  file({1, 2, 3, 4, 5, 6});
  Terminal terminal(home_);
  ASSERT_TRUE(terminal.started());
  ASSERT_TRUE(terminal.shows("New messages start in live/walk"));
  for (std::uint32_t n : {1u, 2u, 3u}) {
    terminal.type("\t");
    ASSERT_TRUE(shows_message(terminal, n));
  }
  // Two new messages are filed while 3 is in view; the list and its counts take them in at the next
  // key.
  file({8, 9});
  terminal.type("q");
  ASSERT_TRUE(terminal.shows("live/walk: 8 messages, 5 unread"));
  ASSERT_TRUE(terminal.shows("N      9  zed"));
  for (std::uint32_t n : {4u, 5u, 6u, 8u}) {
    terminal.type("\t");
    ASSERT_TRUE(shows_message(terminal, n));
  }
  // 7 comes late, so the check rewrites the tail from 8 on, and the bytes of the 8 in view are now
  // 7's. The next and previous messages are the ones the list names, and so are their marks.
  const std::string before = topic_file();
  file({7});
  const std::string after = topic_file();
  ASSERT_LT(before.find("live/walk #8,"), before.find("live/walk #6,") + 200);
  ASSERT_LT(after.find("live/walk #7,"), after.find("live/walk #8,"));
  ASSERT_EQ(after.find("live/walk #7,"), before.find("live/walk #8,")) << "8 moved for 7";
  terminal.type("n");
  ASSERT_TRUE(shows_message(terminal, 9));
  terminal.type("P");
  ASSERT_TRUE(shows_message(terminal, 8));
  terminal.type("P");
  ASSERT_TRUE(shows_message(terminal, 7));
  terminal.type("q");
  ASSERT_TRUE(terminal.shows("live/walk: 9 messages, 0 unread"));
  terminal.type("q");
  ASSERT_TRUE(terminal.shows("  live/walk                              9      0"));

  // One more cycle runs while the topic list is shown; its counts follow without a key, and Tab
  // finds the new message.
  file({10});
  ASSERT_TRUE(terminal.shows("N live/walk                             10      1"));
  terminal.type("\t");
  ASSERT_TRUE(shows_message(terminal, 10));
  terminal.type("Q");
  EXPECT_EQ(terminal.ended(), 0);

  // Every mark is of a message that the topic file holds and that was shown.
  const std::string text = topic_file();
  EXPECT_EQ(shown_, (std::set<std::uint32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  for (std::uint32_t n : shown_)
    EXPECT_NE(text.find("live/walk #" + std::to_string(n) + ","), std::string::npos) << n;
  EXPECT_NE(marks().find("live/walk                       1-10\r\n"), std::string::npos) << marks();
}

}  // namespace
