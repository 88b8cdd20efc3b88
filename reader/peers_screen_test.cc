// These tests type on a real terminal what users of other readers reach for: the pager's and the
// shell's signals, Ctrl-Z, prompt editing, piping, saving to host paths, flags, sorting, URLs and
// the configuration file.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/host_process.h"
#include "reader/sample_home.h"
#include "reader/test_terminal.h"
#include "testkit/terminal_screen.h"
#include "testkit/testkit.h"

namespace {

using reader::SampleHome;
using reader::Terminal;
using testkit::ScratchWorld;

std::string view_title(const std::string& topic, std::uint32_t number) {
  return "Corvane reader - " + topic + " #" + std::to_string(number) + " (";
}

class PeersScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    home_.file();
    ScratchWorld::make_dirs(home_.host("user"));
  }
  std::string user_file(const std::string& name) const { return home_.host("user/" + name); }
  SampleHome home_;
};

// The pager runs as a program started from a shell would, with nothing blocked and nothing ignored,
// so Ctrl-C and Ctrl-Z work in it.
TEST_F(PeersScreenTest, ThePagerGetsANormalSignalMask) {
  const std::string status = user_file("status.txt");
  Terminal terminal(home_, {"PAGER=grep -E '^Sig(Blk|Ign):' /proc/self/status > '" + status + "'"});
  ASSERT_TRUE(terminal.started());
  ASSERT_TRUE(terminal.shows("New messages start in"));
  terminal.type("\tv");
  ASSERT_TRUE(terminal.shows(view_title("kitchen/breads", 88)));
  terminal.type("Q");
  EXPECT_EQ(terminal.ended(), 0);
  EXPECT_EQ(ScratchWorld::read(status), "SigBlk:\t0000000000000000\nSigIgn:\t0000000000000000\n");
}

// | asks for a command, runs it through the shell with the message on its standard input, and waits
// for a key; the prompt edits and recalls.
TEST_F(PeersScreenTest, PipeRunsTheCommandAndThePromptEditsAndRecalls) {
  const std::string counted = user_file("counted.txt");
  Terminal terminal(home_);
  ASSERT_TRUE(terminal.started());
  ASSERT_TRUE(terminal.shows("New messages start in"));
  terminal.type("\t");
  ASSERT_TRUE(terminal.shows(view_title("kitchen/breads", 88)));
  // The command is typed with a slip, "wx"; Left, Backspace, then End (Ctrl-E) mend it.
  terminal.type("|wx -l");
  ASSERT_TRUE(terminal.shows("Pipe to command: wx -l"));
  terminal.type("\x1bOD\x1bOD\x1bOD\x7f");
  ASSERT_TRUE(terminal.shows("Pipe to command: w -l"));
  terminal.type("c\x05 > '" + counted + "'; echo piped-it\r");
  ASSERT_TRUE(terminal.shows("piped-it"));
  ASSERT_TRUE(terminal.shows("-- Press a key to go back to the reader --"));
  terminal.type("x");
  ASSERT_TRUE(terminal.shows(view_title("kitchen/breads", 88)));
  // The output is the separator, the header, the rule and three lines, with LF ends.
  EXPECT_EQ(ScratchWorld::read(counted), "6\n");

  // Up recalls the last command; Ctrl-W and Ctrl-U edit; Ctrl-C cancels the prompt and leaves the
  // reader as it was.
  terminal.type("|\x1bOA");
  ASSERT_TRUE(terminal.shows("; echo piped-it"));
  terminal.type("\x17");
  // The line is longer than the row, so it scrolls to keep the cursor in view. The word goes and
  // the blank before it stays, as in a shell.
  const std::string line = "Pipe to command: wc -l > '" + counted + "'; echo ";
  const std::string tail = line.size() > 79 ? line.substr(line.size() - 79) : line;
  ASSERT_TRUE(terminal.row_is(22, tail.substr(0, tail.size() - 1)));
  terminal.type(
      "\x15"
      "exit 3");
  ASSERT_TRUE(terminal.row_is(22, "Pipe to command: exit 3"));
  terminal.type("\x03");
  ASSERT_TRUE(terminal.shows("Cancelled."));
  terminal.type("|exit 3\r");
  ASSERT_TRUE(terminal.shows("-- Press a key"));
  terminal.type(" ");
  ASSERT_TRUE(terminal.shows("exit 3 ended with exit code 3."));
  terminal.type("Q");
  EXPECT_EQ(terminal.ended(), 0);
  EXPECT_TRUE(terminal.child().terminal_is_cooked());
}

// s and M save to host paths, in raw and in mbox form, and say where; Python's mailbox module reads
// the mbox, as mail readers do.
TEST_F(PeersScreenTest, SavesToHostPathsInRawAndMboxForm) {
  Terminal terminal(home_);
  ASSERT_TRUE(terminal.started());
  ASSERT_TRUE(terminal.shows("New messages start in"));
  terminal.type("\t");
  ASSERT_TRUE(terminal.shows(view_title("kitchen/breads", 88)));
  terminal.type("M~/saved.mbox\r");
  ASSERT_TRUE(terminal.shows(
      ("Saved kitchen/breads #88 in mbox form to " + user_file("saved.mbox")).substr(0, 80)));
  terminal.type("\tM\x1bOA\r");  // the same file again, from the history
  ASSERT_TRUE(terminal.shows(
      ("Saved kitchen/breads #89 in mbox form to " + user_file("saved.mbox")).substr(0, 80)));
  terminal.type("s" + user_file("raw.txt") + "\r");
  ASSERT_TRUE(
      terminal.shows(("Saved kitchen/breads #89 to " + user_file("raw.txt") + ".").substr(0, 80)));
  terminal.type("s/no/such/folder/x\r");
  ASSERT_TRUE(terminal.shows("Cannot save to /no/such/folder/x: No such file or directory."));
  terminal.type("Q");
  EXPECT_EQ(terminal.ended(), 0);

  const std::string raw = ScratchWorld::read(user_file("raw.txt"));
  EXPECT_EQ(raw.rfind("==========================\r\nkitchen/breads #89, from oterhune", 0), 0u);
  const std::string listing = user_file("listing.txt");
  platform::HostRun python =
      testkit::run("/usr/bin/python3",
                   {"python3", "-c",
                    "import mailbox, sys\n"
                    "out = open(sys.argv[2], 'w')\n"
                    "for m in mailbox.mbox(sys.argv[1]):\n"
                    "    out.write('%s|%s|%s|%s\\n' % (m.get_from(), m['From'], m['Subject'],\n"
                    "        m.get_payload().splitlines()[0]))\n",
                    user_file("saved.mbox"), listing},
                   {});
  ASSERT_EQ(python.exit_code, 0) << python.err;
  EXPECT_EQ(ScratchWorld::read(listing),
            "bmarsh Mon Dec 21 19:12:44 2026|bmarsh|My starter has gone very quiet since the cold "
            "snap.  It used to double in|kitchen/breads #88, from bmarsh, 188 chars, Mon Dec 21 "
            "19:12:44 2026\n"
            "oterhune Mon Dec 21 20:03:10 2026|oterhune|Sulking.  Move it somewhere warmer -- the "
            "top of the fridge works if your|kitchen/breads #89, from oterhune, 255 chars, Mon Dec "
            "21 20:03:10 "
            "2026\n");
}

// F flags a message (in the view and the list), L lists the flagged messages of every topic, and
// the flags outlive the reader in TRFLAGS.TXT.
TEST_F(PeersScreenTest, FlagsAreListedAndKept) {
  {
    Terminal terminal(home_);
    ASSERT_TRUE(terminal.started());
    ASSERT_TRUE(terminal.shows("New messages start in"));
    terminal.type("\t\tF");
    ASSERT_TRUE(terminal.shows("Flagged: #89."));
    terminal.type("qjjF");
    ASSERT_TRUE(terminal.shows("Flagged: #91."));
    ASSERT_TRUE(terminal.shows("N*    91  bmarsh"));
    ASSERT_TRUE(terminal.shows(" *    89  oterhune"));
    terminal.type("L");
    ASSERT_TRUE(terminal.shows("Corvane reader - flagged messages"));
    ASSERT_TRUE(terminal.shows("2 messages are flagged."));
    ASSERT_TRUE(terminal.shows("  kitchen/breads                      89  Sulking."));
    terminal.type("j\r");
    ASSERT_TRUE(terminal.shows(view_title("kitchen/breads", 91)));
    terminal.type("F");
    ASSERT_TRUE(terminal.shows("No longer flagged: #91."));
    terminal.type("Q");
    EXPECT_EQ(terminal.ended(), 0);
  }
  EXPECT_EQ(ScratchWorld::read(home_.home_host() + "/TRFLAGS.TXT"), "kitchen/breads 89\r\n");
  Terminal again(home_);
  ASSERT_TRUE(again.started());
  ASSERT_TRUE(again.shows("New messages start in"));
  again.type("L");
  ASSERT_TRUE(again.shows("1 message is flagged."));
  again.type("Q");
  EXPECT_EQ(again.ended(), 0);
}

// U lists a message's web addresses; Enter gives one to $BROWSER as one argument, with no shell
// between.
TEST_F(PeersScreenTest, AWebAddressOpensInTheBrowser) {
  const std::string capture = home_.host("evening/urls.cap");
  ScratchWorld::write(capture,
                      testkit::crlf("==========================\n"
                                    "web/links #4, from zed, 99 chars, Wed Dec 23 08:00:00 2026\n"
                                    "--------------------------\n"
                                    "The recipe: https://bread.example/rye?x=1;y=$(id) (page 2).\n"
                                    "Mirror at www.example.org/rye, and again\n"
                                    "https://bread.example/rye?x=1;y=$(id)\n"));
  home_.file({"-n", capture});
  const std::string opener = user_file("opener.sh");
  const std::string opened = user_file("opened.txt");
  ScratchWorld::write(opener, "#!/bin/sh\nprintf '[%s]\\n' \"$@\" > '" + opened + "'\n");
  std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
  Terminal terminal(home_, {"BROWSER=" + opener + " --new"});
  ASSERT_TRUE(terminal.started());
  ASSERT_TRUE(terminal.shows("N web/links"));
  terminal.type("Sfrom zed\r\r");
  ASSERT_TRUE(terminal.shows(view_title("web/links", 4)));
  terminal.type("U");
  ASSERT_TRUE(terminal.shows("Corvane reader - web addresses of #4"));
  ASSERT_TRUE(terminal.shows("1  https://bread.example/rye?x=1;y=$(id)"));
  ASSERT_TRUE(terminal.shows("2  www.example.org/rye"));
  EXPECT_FALSE(terminal.screen().contains("3  "));
  terminal.type("\r");
  ASSERT_TRUE(terminal.shows("Enter:Open in $BROWSER"));
  terminal.type("q");
  ASSERT_TRUE(terminal.shows(view_title("web/links", 4)));
  terminal.type("Q");
  EXPECT_EQ(terminal.ended(), 0);
  EXPECT_EQ(ScratchWorld::read(opened), "[--new]\n[https://bread.example/rye?x=1;y=$(id)]\n");

  // A browser that is not there is reported; without BROWSER, the reader says how to set it.
  for (const auto& [browser, said] :
       {std::pair<std::string, std::string>{"BROWSER=no-such-browser",
                                            "Cannot start no-such-browser: No such file or"},
        {"BROWSER=", "Set BROWSER to the program that opens web addresses."}}) {
    Terminal other(home_, {browser});
    ASSERT_TRUE(other.started());
    ASSERT_TRUE(other.shows("web/links"));
    other.type("Sfrom zed\r\rU\r");
    ASSERT_TRUE(other.shows(said));
    other.type("Q");
    EXPECT_EQ(other.ended(), 0);
  }
}

// This is Ctrl-Z as a shell user meets it: the reader started from an interactive shell stops, the
// terminal goes back to the shell, and fg brings the reader back drawn anew.
TEST_F(PeersScreenTest, CtrlZSuspendsTheReaderAndFgBringsItBack) {
  if (!std::filesystem::exists("/bin/bash")) GTEST_SKIP() << "no /bin/bash";
  testkit::TerminalScreen screen(reader::kRows, reader::kColumns);
  platform::PtyChild shell;
  ASSERT_EQ(shell.start(
                "/bin/bash", {"bash", "--norc", "--noprofile", "-i"},
                home_.environment({"TERM=vt100", "LC_ALL=C", "PATH=/usr/bin:/bin", "PS1=ready$ "}),
                reader::kRows, reader::kColumns),
            0);
  auto shows = [&](const std::string& text) {
    const auto limit = std::chrono::steady_clock::now() + reader::kPatience;
    std::string out;
    while (!screen.contains(text)) {
      if (std::chrono::steady_clock::now() > limit || shell.read(&out, 200) < 0)
        return ::testing::AssertionFailure() << "no \"" << text << "\":\n" << screen.text();
      screen.feed(out);
      out.clear();
    }
    return ::testing::AssertionSuccess();
  };
  ASSERT_TRUE(shows("ready$"));
  ASSERT_EQ(shell.send("'" + testkit::bin("tarvo") + "' -r\r"), 0);
  ASSERT_TRUE(shows("New messages start in"));
  ASSERT_EQ(shell.send("\x1a"), 0);
  ASSERT_TRUE(shows("Stopped"));
  // The shell has the terminal, so it answers a command.
  ASSERT_EQ(shell.send("echo still-$((6 * 7))\r"), 0);
  ASSERT_TRUE(shows("still-42"));
  ASSERT_EQ(shell.send("fg\r"), 0);
  ASSERT_TRUE(shows("Enter:Open Tab:Next unread"));
  ASSERT_EQ(shell.send("\t"), 0);
  ASSERT_TRUE(shows(view_title("kitchen/breads", 88)));
  ASSERT_EQ(shell.send("Q"), 0);
  ASSERT_TRUE(shows("ready$"));
  ASSERT_EQ(shell.send("exit\r"), 0);
  int code = -1;
  std::string rest;
  while (shell.read(&rest, 200) >= 0) rest.clear();
  EXPECT_EQ(shell.wait(&code), 0);
}

// In reader.conf a bound key does its action (outside prompts), a colour line is taken, and a bad
// line is reported on the status row.
TEST_F(PeersScreenTest, TheConfigurationFileBindsKeysAndNamesABadLine) {
  ScratchWorld::make_dirs(home_.host("user/config/corvane"));
  ScratchWorld::write(home_.host("user/config/corvane/reader.conf"),
                      "# keys of my own\nkey next-unread x\nkey quit ^X\ncolor bars white blue\n"
                      "key nothing z\n");
  Terminal terminal(home_, {"TERM=xterm"});
  ASSERT_TRUE(terminal.started());
  ASSERT_TRUE(terminal.shows("reader.conf line 5: no action \"nothing\""));
  terminal.type("x");
  ASSERT_TRUE(terminal.shows(view_title("kitchen/breads", 88)));
  // In a prompt the key is text, not its action.
  terminal.type("/x");
  ASSERT_TRUE(terminal.shows("Search kitchen/breads for: x"));
  terminal.type("\x07\x18");
  EXPECT_EQ(terminal.ended(), 0);
  EXPECT_TRUE(terminal.child().terminal_is_cooked());
}

// With SCORE.TXT in the home, a hidden message leaves the list and the counts, one marked read by a
// rule is read when the topic opens, and raised and lowered ones are marked + and - in the list.
TEST_F(PeersScreenTest, KillAndScoreRulesShapeTheListAndItsCounts) {
  ScratchWorld::write(home_.home_host() + "/SCORE.TXT", testkit::crlf("# my rules\n"
                                                                      "[kitchen/*]\n"
                                                                      "hide author hwoller\n"
                                                                      "read subject sulking\n"
                                                                      "raise author dpalfrey\n"
                                                                      "lower body gluten\n"
                                                                      "fling author x\n"));
  Terminal terminal(home_);
  ASSERT_TRUE(terminal.started());
  ASSERT_TRUE(terminal.shows("SCORE.TXT line 7: no action \"fling\""));
  // There are six messages and one is hidden; of the other five, one is read by its rule.
  ASSERT_TRUE(terminal.shows("N kitchen/breads                         5      4"));
  terminal.type("\r");
  ASSERT_TRUE(terminal.shows("kitchen/breads: 5 messages, 4 unread"));
  ASSERT_TRUE(terminal.shows("N     88  bmarsh"));
  ASSERT_TRUE(terminal.shows("      89  oterhune"));
  ASSERT_TRUE(terminal.shows("N+    92  dpalfrey"));
  ASSERT_TRUE(terminal.shows("N-    93  oterhune"));
  EXPECT_FALSE(terminal.screen().contains("hwoller"));
  terminal.type("Q");
  EXPECT_EQ(terminal.ended(), 0);
  EXPECT_NE(ScratchWorld::read(home_.home_host() + "/TRMARKS.TXT").find("89"), std::string::npos);
}

}  // namespace
