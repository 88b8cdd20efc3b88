// These tests run the full-screen reader as a user meets it: tarvo -r on a pseudo-terminal
// (TERM=vt100), keys typed in, and the screen read back through a small terminal emulator. Every
// step waits for the text it expects, with a generous limit, and never for a fixed time.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/host_process.h"
#include "reader/library.h"
#include "reader/sample_home.h"
#include "reader/test_terminal.h"
#include "testkit/testkit.h"

namespace {

using reader::SampleHome;
using reader::Terminal;
using testkit::ScratchWorld;

// Returns the title of a message's view.
std::string view_title(const std::string& topic, std::uint32_t number) {
  // The title ends at the opening bracket, so a match covers the whole number (#9 cannot match
  // #90) and leaves out what the view writes inside the brackets.
  return "Corvane reader - " + topic + " #" + std::to_string(number) + " (";
}

// Each test gets a home of its own, filed before the body runs. marks() reads TRMARKS.TXT from the
// disk, so a test sees what the reader has saved and not what it holds in memory.
class ScreenTest : public ::testing::Test {
 protected:
  void SetUp() override { home_.file(); }
  std::string marks() const { return ScratchWorld::read(home_.home_host() + "/TRMARKS.TXT"); }
  SampleHome home_;
};

TEST_F(ScreenTest, OneKeyWalksThroughEveryNewMessageThenQLeavesCleanly) {
  // This is the walk the model makes: every unread message once, starting from the first new one
  // that NEW_MESS.LOG names.
  std::vector<std::string> expected;
  {
    reader::Library library;
    std::string error;
    ASSERT_EQ(library.open("C:\\CORVANE", &error), 0) << error;
    reader::Position at = library.start_position(), found;
    std::vector<std::pair<std::size_t, std::uint32_t>> seen;
    while (library.next_unread(at, &found)) {
      reader::TopicMessages* m = library.messages(found.topic, &error);
      reader::MessageRef ref;
      // found.row is a row of the thread list, while at() takes a place in number order, so the
      // row's place is looked up first.
      ASSERT_TRUE(m->at(library.threads(found.topic)[found.row].place, &ref));
      expected.push_back(view_title(library.topics()[found.topic].name, ref.number));
      // Each message is marked read so that the walk goes on; the marks are saved, and removed
      // before the reader starts.
      library.mark(found.topic, ref.number, true, &error);
      at = found;
    }
    std::filesystem::remove(home_.home_host() + "/TRMARKS.TXT");
  }
  // The fixed count keeps the loop below from passing on an empty or shortened list.
  ASSERT_EQ(expected.size(), 45u);
  EXPECT_EQ(expected.front(), view_title("kitchen/breads", 88));

  Terminal terminal(home_);
  ASSERT_TRUE(terminal.started());
  ASSERT_TRUE(terminal.shows("New messages start in kitchen/breads"));
  terminal.type("\t");
  for (const std::string& title : expected) {
    // The title is awaited before the keys go out, so they act on this message. G moves to its end
    // first, and one space is then enough however long the message is.
    ASSERT_TRUE(terminal.shows(title));
    // Space pages on, and at a message's end it goes to the next unread one.
    terminal.type("G ");
  }
  ASSERT_TRUE(terminal.shows("No unread messages left."));
  terminal.type("qqq");  // the view, the list, the topics
  EXPECT_EQ(terminal.ended(), 0);
  EXPECT_TRUE(terminal.child().terminal_is_cooked());

  // The list comes from a second run of the program, so its zeros show that the marks reached the
  // disk.
  platform::HostRun list = home_.reader({"--list"});
  for (const char* topic : {"yourmail/mail", "kitchen/breads", "riverboats/engines"}) {
    std::size_t at = list.out.find(topic);
    ASSERT_NE(at, std::string::npos);
    // The expected 0 stands 44 characters after the first letter of the topic's name, so a change
    // to the column widths of --list breaks this check too.
    EXPECT_EQ(list.out.substr(at + 44, 1), "0") << list.out;
  }
}

// The same keys and screens work on the terminal types that users have.
class ReplyChain : public ScreenTest, public ::testing::WithParamInterface<const char*> {};

// Opens 91 from the thread list and climbs with t: 91 comments on 90, 90 on 88, and 88 on nothing,
// so the third t brings a notice in place of another message.
TEST_P(ReplyChain, UpToItsFirstMessage) {
  Terminal terminal(home_, {std::string("TERM=") + GetParam()});
  ASSERT_TRUE(terminal.started());
  ASSERT_TRUE(terminal.shows("New messages start in kitchen/breads"));
  terminal.type("\r");  // the threaded list, replies indented under their message
  ASSERT_TRUE(terminal.shows("N     91  bmarsh          Tue Dec 22 07:55      > I was at 1:5:5"));
  ASSERT_TRUE(terminal.shows("N     90  hwoller         Mon Dec 21 21:40    > Before"));
  terminal.type("jjj\r");
  ASSERT_TRUE(terminal.shows(view_title("kitchen/breads", 91)));
  ASSERT_TRUE(terminal.shows("This is a comment to message 90"));
  terminal.type("t");
  ASSERT_TRUE(terminal.shows(view_title("kitchen/breads", 90)));
  terminal.type("t");
  ASSERT_TRUE(terminal.shows(view_title("kitchen/breads", 88)));
  terminal.type("t");
  ASSERT_TRUE(terminal.shows("This message comments on no other."));
  terminal.type("\x03");  // Ctrl-C leaves from anywhere
  EXPECT_EQ(terminal.ended(), 0);
  EXPECT_TRUE(terminal.child().terminal_is_cooked());
  // 89 was passed over in the list and never opened, so the marks break into 88 and 90-91.
  EXPECT_TRUE(testkit::same_bytes("kitchen/breads                  88,90-91\r\n", marks()));
}

INSTANTIATE_TEST_SUITE_P(Terminals, ReplyChain, ::testing::Values("vt100", "xterm", "linux"));

TEST_F(ScreenTest, SearchEveryTopicThenReadAHit) {
  Terminal terminal(home_);
  ASSERT_TRUE(terminal.started());
  ASSERT_TRUE(terminal.shows("New messages start in"));
  // S opens the search prompt, and the rest is the text typed into it, "oster ferry".
  terminal.type("Soster ferry");
  ASSERT_TRUE(terminal.shows("Search every topic for: oster ferry"));
  terminal.type("\r");
  ASSERT_TRUE(terminal.shows("messages hold \"oster ferry\"."));
  ASSERT_TRUE(terminal.shows("N yourmail/mail                    20851"));
  ASSERT_TRUE(terminal.shows("N kitchen/breads                      92  Has anyone"));
  terminal.type("j\r");
  ASSERT_TRUE(terminal.shows(view_title("kitchen/breads", 92)));
  terminal.type("q");
  ASSERT_TRUE(terminal.shows("  kitchen/breads                      92  Has anyone"));  // read now
  terminal.type("Q");
  EXPECT_EQ(terminal.ended(), 0);
}

TEST_F(ScreenTest, TheScreenFollowsAResize) {
  Terminal terminal(home_);
  ASSERT_TRUE(terminal.started());
  ASSERT_TRUE(terminal.row_is(
      23, "Enter:Open Tab:Next unread /:Search c:All read R:Replies m:Mail h:Help q:Quit"));
  terminal.resize(12, 40);
  // The key line has 77 characters; at 40 columns it stops after its 40th, in the middle of
  // "c:All".
  ASSERT_TRUE(terminal.row_is(11, "Enter:Open Tab:Next unread /:Search c:Al"));
  ASSERT_TRUE(terminal.row_is(3, "N kitchen/breads"));
  terminal.resize(30, 100);
  ASSERT_TRUE(terminal.row_is(
      29, "Enter:Open Tab:Next unread /:Search c:All read R:Replies m:Mail h:Help q:Quit"));
  terminal.type("h");
  ASSERT_TRUE(terminal.shows("Keys of the Corvane reader"));
  ASSERT_TRUE(terminal.shows("  Tab or N        the next unread message"));
  terminal.type("x");
  ASSERT_TRUE(terminal.shows("N kitchen/breads"));
  terminal.type("q");
  EXPECT_EQ(terminal.ended(), 0);
}

// When the reader is ended from outside (a shutdown, a kill), the terminal is given back too.
TEST_F(ScreenTest, ATermSignalGivesTheTerminalBack) {
  Terminal terminal(home_);
  ASSERT_TRUE(terminal.started());
  ASSERT_TRUE(terminal.shows("New messages start in"));
  // The terminal must be out of its normal mode first, or the last check would prove nothing.
  EXPECT_FALSE(terminal.child().terminal_is_cooked());
  ASSERT_EQ(terminal.child().kill(SIGTERM), 0);
  // The exit code is not compared. The call is there to read until the program has gone, so the
  // mode is asked for after that.
  terminal.ended();
  EXPECT_TRUE(terminal.child().terminal_is_cooked());
}

TEST_F(ScreenTest, ControlBytesAndALongLineAreShownSafely) {
  const std::string capture = home_.host("evening/odd.cap");
  ScratchWorld::write(capture,
                      testkit::crlf("==========================\n"
                                    "odd/bytes #7, from zed, 99 chars, Wed Dec 23 08:00:00 2026\n"
                                    "--------------------------\n"
                                    "Clear the screen: \x1b[2J\x1b[H and ring \x07 twice.\n"
                                    "B\bBo\bol\bld and caf\xe9.\n" +
                                    std::string(100, 'y') + std::string(100, 'z') + "\n"));
  home_.file({"-n", capture});
  Terminal terminal(home_);
  ASSERT_TRUE(terminal.started());
  ASSERT_TRUE(terminal.shows("N odd/bytes"));
  terminal.type("Sfrom zed\r");
  ASSERT_TRUE(terminal.shows("1 message holds"));
  terminal.type("\r");
  ASSERT_TRUE(terminal.shows(view_title("odd/bytes", 7)));
  ASSERT_TRUE(terminal.row_is(1, "odd/bytes #7, from zed, 99 chars, Wed Dec 23 08:00:00 2026"));
  // A control byte shows as ^ and the character 0x40 above it: 0x1B gives ^[ and 0x07 gives ^G, so
  // neither reaches the terminal as a command.
  ASSERT_TRUE(terminal.row_is(3, "Clear the screen: ^[[2J^[[H and ring ^G twice."));
  // A letter, a backspace and the same letter again is overstriking and shows as one letter. The
  // byte 0xE9 is not printable in the C locale and shows as its hex code.
  ASSERT_TRUE(terminal.row_is(4, "Bold and caf\\xE9."));
  // TRUPDATE split the line at 78, and the rest, 122 long, wraps on the screen.
  ASSERT_TRUE(terminal.row_is(5, std::string(78, 'y')));
  // After the first 78, there are 22 y's and 100 z's left: the 22 and 58 z's fill the 80 columns,
  // and 42 z's go to the next row.
  ASSERT_TRUE(terminal.row_is(6, std::string(22, 'y') + std::string(58, 'z')));
  ASSERT_TRUE(terminal.row_is(7, std::string(42, 'z')));
  terminal.type("w");
  ASSERT_TRUE(terminal.shows("Long lines are cut"));
  // With wrapping off the row keeps 79 characters, 22 and 57, and the $ in the last column marks
  // the cut; the row of 42 z's below is gone.
  ASSERT_TRUE(terminal.row_is(6, std::string(22, 'y') + std::string(57, 'z') + "$"));
  ASSERT_TRUE(terminal.row_is(7, ""));
  terminal.type("q");
  ASSERT_TRUE(terminal.shows("search for \"from zed\""));
  terminal.type("Q");
  EXPECT_EQ(terminal.ended(), 0);
}

TEST_F(ScreenTest, Utf8ShowsAsItIsUnderAUtf8Locale) {
  const std::string capture = home_.host("evening/utf8.cap");
  // The literal is split before the e because a hex escape takes in every hex digit that follows,
  // and \x9fe would be one escape. The 0xE9 at the end is not valid UTF-8 by itself.
  ScratchWorld::write(capture, testkit::crlf("==========================\n"
                                             "cafe/menu #3, from zed, 9 chars, Wed\n"
                                             "--------------------------\n"
                                             "K\xc3\xb6ln, Stra\xc3\x9f"
                                             "e, caf\xe9\n"));
  home_.file({"-n", capture});
  Terminal terminal(home_, {"LC_ALL=C.UTF-8"});
  ASSERT_TRUE(terminal.started());
  ASSERT_TRUE(terminal.shows("N cafe/menu"));
  // The first Enter runs the search and the second opens the first hit. The small s of "stra" has
  // to match the capital in the text.
  terminal.type("Sstra\r\r");
  ASSERT_TRUE(terminal.shows(view_title("cafe/menu", 3)));
  ASSERT_TRUE(terminal.row_is(3,
                              "K\xc3\xb6ln, Stra\xc3\x9f"
                              "e, caf\\xE9"));
  terminal.type("Q");
  EXPECT_EQ(terminal.ended(), 0);
}

TEST_F(ScreenTest, ReadMarksSurviveAKillOfTheReader) {
  Terminal terminal(home_);
  ASSERT_TRUE(terminal.started());
  ASSERT_TRUE(terminal.shows("New messages start in"));
  terminal.type("\t");
  ASSERT_TRUE(terminal.shows(view_title("kitchen/breads", 88)));
  terminal.type("\t");
  ASSERT_TRUE(terminal.shows(view_title("kitchen/breads", 89)));
  terminal.type("\t");
  ASSERT_TRUE(terminal.shows(view_title("kitchen/breads", 90)));
  // SIGKILL cannot be caught, so the reader has no chance to save on its way out: the mark for 90
  // must be on the disk once its title is on the screen.
  ASSERT_EQ(terminal.child().kill(SIGKILL), 0);
  EXPECT_EQ(terminal.ended(), 128 + SIGKILL);
  EXPECT_TRUE(testkit::same_bytes("kitchen/breads                  88-90\r\n", marks()));
  EXPECT_FALSE(ScratchWorld::exists(home_.home_host() + "/TRMARKS.QVN"));

  // Started again, the reader goes on from the first message not read.
  Terminal again(home_);
  ASSERT_TRUE(again.started());
  // Of the topic's 6 messages, 88, 89 and 90 are read, which leaves 3 unread; opening 91 brings
  // that down to 2 further on.
  ASSERT_TRUE(again.shows("N kitchen/breads                         6      3"));
  again.type("\t");
  ASSERT_TRUE(again.shows(view_title("kitchen/breads", 91)));
  again.type("q");
  ASSERT_TRUE(again.shows("      90  hwoller"));
  again.type("q");
  ASSERT_TRUE(again.shows("N kitchen/breads                         6      2"));
  again.type("q");
  EXPECT_EQ(again.ended(), 0);
}

TEST_F(ScreenTest, SaveAppendsTheMessageAndThePagerGetsItsSafeText) {
  const std::string paged = home_.host("user/paged.txt");
  ScratchWorld::make_dirs(home_.host("user"));
  Terminal terminal(home_, {"PAGER=cat > '" + paged + "'"});
  ASSERT_TRUE(terminal.started());
  ASSERT_TRUE(terminal.shows("New messages start in"));
  terminal.type("\t");
  ASSERT_TRUE(terminal.shows(view_title("kitchen/breads", 88)));
  terminal.type("sC:\\SAVED.TXT\r");
  ASSERT_TRUE(terminal.shows("Saved kitchen/breads #88 to C:\\SAVED.TXT ("));
  terminal.type("\tsC:\\SAVED.TXT\r");
  ASSERT_TRUE(terminal.shows("Saved kitchen/breads #89 to C:\\SAVED.TXT ("));
  // The messages are appended as the topic file holds them, CR LF and all.
  const std::string topic = ScratchWorld::read(home_.home_host() + "/KITCHEN/BREADS.TXT");
  const std::string saved = ScratchWorld::read(home_.host("SAVED.TXT"));
  // 88 and 89 stand first in the topic file, so the two saves together must equal its beginning.
  // An empty file would pass this too, which is why 89 is looked for next.
  EXPECT_EQ(topic.compare(0, saved.size(), saved), 0);
  EXPECT_NE(saved.find("#89, from oterhune"), std::string::npos);
  terminal.type("v");
  ASSERT_TRUE(terminal.shows(view_title("kitchen/breads", 89)));
  terminal.type("Q");
  EXPECT_EQ(terminal.ended(), 0);

  // A pager that fails is reported, and the reader goes on.
  Terminal failing(home_, {"PAGER=exit 3"});
  ASSERT_TRUE(failing.started());
  ASSERT_TRUE(failing.shows("N kitchen/breads"));
  failing.type("\tv");
  ASSERT_TRUE(failing.shows("The pager (exit 3) ended with exit code 3."));
  failing.type("Q");
  EXPECT_EQ(failing.ended(), 0);
  // The second pager writes nothing, so the file still holds what the first one was given.
  // Searching backwards from position 0 tests the start of the text alone.
  const std::string text = ScratchWorld::read(paged);
  EXPECT_EQ(text.rfind("==========================\nkitchen/breads #89, from oterhune", 0), 0u)
      << text;
  EXPECT_EQ(text.find('\r'), std::string::npos);
}

}  // namespace
