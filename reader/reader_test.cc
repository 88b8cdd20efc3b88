// These tests check the reading mode without a screen, byte for byte, on a home filed by a real
// cycle over the sample captures.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "reader/sample_home.h"
#include "testkit/testkit.h"

namespace {

using reader::SampleHome;
using testkit::same_bytes;
using testkit::ScratchWorld;

// On a freshly filed home nothing is read, so both counts agree on each line. Tests that change a
// topic edit a copy of this text at fixed widths, so the columns must stay as list_line prints
// them.
const char kList[] =
    "yourmail/mail                        6      6 parsed\n"
    "kitchen/breads                       6      6 indexed\n"
    "kitchen/preserves                    4      4 indexed\n"
    "offline/readers                      5      5 indexed\n"
    "offline/scripts                      3      3 indexed\n"
    "riverboats/charts                    5      5 indexed\n"
    "riverboats/engines                   6      6 indexed\n"
    "tinkerers/clocks                     5      5 indexed\n"
    "tinkerers/radios                     5      5 indexed\n";

// Each message begins with its separator line, as in the topic file, so joining the three texts
// gives what --show prints for the whole unread topic.
const char kScripts96[] =
    "==========================\n"
    "offline/scripts #96, from sfarrant, 149 chars, Sat Dec 19 22:41:10 2026\n"
    "--------------------------\n"
    "A logon script tip: wait for the \"Name?\" prompt itself rather than pausing a\n"
    "fixed number of seconds.  The network is much slower in the evenings.\n";
const char kScripts97[] =
    "==========================\n"
    "offline/scripts #97, from ewhitlock, 119 chars, Sun Dec 20 10:05:42 2026\n"
    "This is a comment to message 96\n"
    "--------------------------\n"
    "Good tip.  What do you do when the service is busy?  Mine just sits at the\n"
    "network prompt until the script gives up.\n";
const char kScripts98[] =
    "==========================\n"
    "offline/scripts #98, from sfarrant, 116 chars, Sun Dec 20 11:48:26 2026\n"
    "This is a comment to message 97\n"
    "--------------------------\n"
    "Look for the word \"busy\" and hang up, then redial in five minutes.  Three\n"
    "tries and then give up for the evening.\n";

// expect_out compares standard error whole, so this must match the complaint to the byte, line end
// included.
const char kParsedNote[] =
    "tarvo -r: offline/scripts has no current index (TRINDEX makes it): read by the message "
    "parser.\n";

// Each test runs the program on its own filed home and compares its output. A test that changes
// the home's files itself must take before_ again afterwards, or TearDown would blame the reader
// for the change.
class ReaderForms : public ::testing::Test {
 protected:
  void SetUp() override {
    home_.file();
    // Taken after filing, so the files that the cycle makes belong to the starting state.
    before_ = home_.home_tree();
  }
  // After every test, the reader has written nothing but its marks (and their lock).
  void TearDown() override {
    // The byte comparison covers the files that were there before, and the count below catches new
    // ones. The marks and their lock are erased from both trees because a test may or may not have
    // made them.
    EXPECT_TRUE(testkit::kept_every_byte(before_, home_.home_host(), {"TRMARKS.TXT"}));
    testkit::FileTree after = home_.home_tree();
    for (const char* marks : {"TRMARKS.TXT", "TRMARKS.LCK"}) {
      after.erase(marks);
      before_.erase(marks);
    }
    EXPECT_EQ(after.size(), before_.size()) << "the reader left a file behind";
  }

  // Without a third argument, standard error must be empty, so each such call also checks that no
  // note or complaint was printed.
  void expect_out(const std::vector<std::string>& args, const std::string& out,
                  const std::string& err = "") {
    platform::HostRun run = home_.reader(args);
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_TRUE(same_bytes(out, run.out)) << args[0];
    EXPECT_EQ(run.err, err);
  }

  SampleHome home_;
  testkit::FileTree before_;
};

TEST_F(ReaderForms, ListShowsEveryTopicMailFirst) { expect_out({"--list"}, kList); }

TEST_F(ReaderForms, ShowGivesOneMessageTheLastOrTheUnreadOnes) {
  // Showing a message must not mark it: 97 and 98 are printed here, and the call without a number
  // still gives all three as unread.
  expect_out({"--show", "offline/scripts", "97"}, kScripts97);
  expect_out({"--show", "offline/scripts", "LAST"}, kScripts98);
  // The name typed in another case finds the topic too.
  expect_out({"--show", "OFFLINE/Scripts"}, std::string(kScripts96) + kScripts97 + kScripts98);
  // A mail message is shown from its header lines, with no separator line of its own. Its topic is
  // listed as parsed, yet no note is expected.
  expect_out({"--show", "yourmail/mail", "20860"},
             "From: gennaway@veq.example\n"
             "Date: Tue, 22 Dec 2026 09:12:47\n"
             "To: hwoller@veq.example\n"
             "Message-Id: <gennaway.20860@veq.example>\n"
             "Subject: Quince paste, the verdict\n"
             "\n"
             "Three hours, as Tomas said, and it set beautifully.  I am saving you a slab.\n");
  // The check dropped the duplicate of #737, so there is one copy, the whole one.
  platform::HostRun run = home_.reader({"--show", "riverboats/engines", "737"});
  // The output must lack the text "two-cyl}" and still hold the message's header.
  EXPECT_EQ(run.out.find("two-cyl}"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("riverboats/engines #737"), std::string::npos) << run.out;
}

TEST_F(ReaderForms, MarkReadChangesTheNewOnesAndTheCounts) {
  expect_out({"--mark-read", "offline/scripts", "97"},
             "offline/scripts                      3      2 indexed\n");
  // The reader runs anew for each call, so 97 can only be missing here because its mark was saved
  // to the file and loaded again.
  expect_out({"--show", "offline/scripts"}, std::string(kScripts96) + kScripts98);
  expect_out({"--mark-read", "tinkerers/clocks"},
             "tinkerers/clocks                     5      0 indexed\n");
  expect_out({"--show", "tinkerers/clocks"}, "");
  // Marking a whole topic marks just the messages it holds: clocks has five, 201, 202, 204, 205
  // and 206, and the missing 203 keeps the ranges apart. A single message is written without a
  // dash, and the lines end in CRLF.
  EXPECT_TRUE(
      same_bytes("offline/scripts                 97\r\n"
                 "tinkerers/clocks                201-202,204-206\r\n",
                 ScratchWorld::read(home_.home_host() + "/TRMARKS.TXT")));
  std::string list = kList;
  // The 45 characters are the name padded to 31 and two counts of a space and 6 digits each: 31 +
  // 7 + 7. The word "indexed" after them is left alone.
  list.replace(list.find("offline/scripts                      3      3"), 45,
               "offline/scripts                      3      2");
  list.replace(list.find("tinkerers/clocks                     5      5"), 45,
               "tinkerers/clocks                     5      0");
  expect_out({"--list"}, list);
}

TEST_F(ReaderForms, SearchFindsTheTextInEveryTopicInAnyCase) {
  // The capitals must match both "Rye" and "rye". Each matching message gives one line, with its
  // number filled to six digits, so 92 is printed as 000092.
  expect_out({"--search", "RYE"},
             "yourmail/mail                   020851 Subject: Fwd: Rye workshop at the mill\n"
             "kitchen/breads                  000092 Has anyone baked with the stone-ground rye "
             "from the mill at Oster Ferry?  The\n"
             "kitchen/breads                  000093 Rye never \"comes together\" the way wheat "
             "does -- there is hardly any gluten to\n");
  // Finding nothing is no failure: the exit code is 0 and both outputs are empty.
  expect_out({"--search", "no such words anywhere"}, "");
}

TEST_F(ReaderForms, RefusalsSayWhyOnStandardError) {
  // Only the start of standard error is given, because a usage error goes on with the whole usage
  // text.
  struct Refusal {
    std::vector<std::string> args;
    int exit_code;
    std::string err_starts;
  };
  // The cases cover an unknown topic, a number not in the topic, a word that is no number, an
  // unknown option, and one argument too many or too few.
  const Refusal refusals[] = {
      {{"--show", "no/topic"}, 1, "tarvo -r: no topic no/topic in C:\\CORVANE\\JOINED.TXT\n"},
      {{"--show", "kitchen/breads", "87"}, 1, "tarvo -r: no message 87 in kitchen/breads\n"},
      {{"--show", "kitchen/breads", "eighty"},
       1,
       "tarvo -r: no message eighty in kitchen/breads\n"},
      {{"--mark-read", "kitchen/breads", "1"}, 1, "tarvo -r: no message 1 in kitchen/breads\n"},
      {{"--frobnicate"}, 1, "tarvo -r: unknown option --frobnicate\n\nUsage: tarvo -r "},
      {{"--list", "extra"}, 1, "tarvo -r: wrong arguments to --list\n\nUsage: tarvo -r "},
      {{"--search"}, 1, "tarvo -r: wrong arguments to --search\n\nUsage: tarvo -r "},
  };
  for (const Refusal& r : refusals) {
    platform::HostRun run = home_.reader(r.args);
    EXPECT_EQ(run.exit_code, r.exit_code) << r.args[0];
    // A refusal must print nothing on standard output, so that a script reading it does not take a
    // complaint for a message.
    EXPECT_EQ(run.out, "") << r.args[0];
    EXPECT_EQ(run.err.substr(0, r.err_starts.size()), r.err_starts) << run.err;
  }
  platform::HostRun help = home_.reader({"--help"});
  EXPECT_EQ(help.exit_code, 0);
  // rfind with position 0 can match only at the start, so a result of 0 means that the text begins
  // so.
  EXPECT_EQ(help.out.rfind("Usage: tarvo -r ", 0), 0u) << help.out;
  platform::HostRun version = home_.reader({"--version"});
  EXPECT_EQ(version.exit_code, 0);
  EXPECT_EQ(version.out, home_.tarvo({"--version"}).out);
  EXPECT_EQ(version.out.rfind("tarvo (Corvane for Linux) ", 0), 0u) << version.out;
  // Without TRDIR (or a configuration file) there is no home to read.
  if (testkit::system_config_present()) return;
  // This run is given no TRDIR. HOME and XDG_CONFIG_HOME point into the scratch world, so the
  // user's own configuration cannot supply a home; a system-wide one still could, which is why the
  // test ends early above.
  platform::HostRun run =
      testkit::run(testkit::bin("tarvo"), {"tarvo", "-r", "--list"},
                   {"TRDRIVES=" + home_.world().drives(), "HOME=" + home_.host("user"),
                    "XDG_CONFIG_HOME=" + home_.host("user/config")});
  // This is kReaderNoHome, which differs from the 1 of the other refusals.
  EXPECT_EQ(run.exit_code, 55);
  EXPECT_EQ(run.out, "");
}

// --show refuses a topic whose file has gone, and says so, rather than showing it as a topic
// without a message.
TEST(ReaderMissing, ShowOfATopicWhoseFileIsMissingIsRefused) {
  // Uses its own home and not the fixture, whose TearDown would count the topic file removed here
  // as a loss.
  SampleHome home_;
  home_.file();
  ASSERT_TRUE(std::filesystem::remove(home_.home_host() + "/OFFLINE/SCRIPTS.TXT"));
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--show", "offline/scripts"},
        std::vector<std::string>{"--show", "offline/scripts", "97"}}) {
    platform::HostRun run = home_.reader(args);
    // Both the unread form and the numbered one must stop at the missing file, so 97 is not
    // reported as an unknown message.
    EXPECT_EQ(run.exit_code, 1) << args.size();
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err,
              "tarvo -r: the topic file of offline/scripts is not there: "
              "C:\\CORVANE\\OFFLINE\\SCRIPTS.TXT\n");
  }
}

// A topic filed into after its check has no current index, so the parser reads it, the reader says
// so, and its stale index is left as it is.
TEST_F(ReaderForms, TopicWithoutACurrentIndexIsParsed) {
  const std::string topic = home_.home_host() + "/OFFLINE/SCRIPTS.TXT";
  const std::string index = home_.home_host() + "/OFFLINE/SCRIPTS.QVX";
  const std::string more = testkit::crlf(
      "==========================\n"
      "offline/scripts #99, from hwoller, 20 chars, Mon Dec 21 09:00:00 2026\n"
      "This is a comment to message 96\n"
      "--------------------------\n"
      "Filed after the check.\n");
  // Adding to the file without a new check leaves the index describing the shorter file.
  ScratchWorld::write(topic, ScratchWorld::read(topic) + more);
  // The change was the test's own, so the starting state is taken again.
  before_ = home_.home_tree();
  std::string list = kList;
  // The 53 characters are the 45 of the name and counts, a space, and the 7 of "indexed". The new
  // count of 4 shows that the added message was seen.
  list.replace(list.find("offline/scripts                      3      3 indexed"), 53,
               "offline/scripts                      4      4 parsed");
  expect_out({"--list"}, list);
  expect_out({"--show", "offline/scripts", "LAST"},
             "==========================\n"
             "offline/scripts #99, from hwoller, 20 chars, Mon Dec 21 09:00:00 2026\n"
             "This is a comment to message 96\n"
             "--------------------------\n"
             "Filed after the check.\n",
             kParsedNote);
  // The note comes even for a message that was there when the index was made, since the topic as a
  // whole is parsed.
  expect_out({"--show", "offline/scripts", "97"}, kScripts97, kParsedNote);
  // The file changed in place since its check, at the same length.
  ScratchWorld::write(
      topic, ScratchWorld::read(topic).substr(0, ScratchWorld::read(topic).size() - more.size()));
  // The added message has been cut off again, so the file is back to its length at the check.
  std::string edited = ScratchWorld::read(topic);
  // "Four!" has 5 characters like "Three", so the length stays the same and cannot give the change
  // away. The search spans the CRLF because the file holds one there.
  edited.replace(edited.find("Three\r\ntries"), 5, "Four!");
  ScratchWorld::write(topic, edited);
  before_ = home_.home_tree();
  std::string list_edited = kList;
  list_edited.replace(list_edited.find("offline/scripts                      3      3 indexed"), 53,
                      "offline/scripts                      3      3 parsed");
  expect_out({"--list"}, list_edited);
  ScratchWorld::write(topic, edited + more);
  // Without any index at all, the result is the same.
  std::filesystem::remove(index);
  // Taken again after the index is removed, or TearDown would report it as lost.
  before_ = home_.home_tree();
  expect_out({"--list"}, list);
  // Search reads a topic without an index too, and unlike --show it prints no note about it.
  expect_out({"--search", "after the check"},
             "offline/scripts                 000099 Filed after the check.\n");
}

// This is text as users meet it: control bytes, overstrike, a long line, UTF-8 and Latin-1, filed
// by a real cycle and shown in either locale.
TEST(ReaderText, ShownSafelyByTheLocale) {
  SampleHome home;
  const std::string capture = home.host("evening/odd.cap");
  // Each line tries one thing: control bytes, letters struck over by themselves or over an
  // underscore, two encodings on one line, and 120 characters without a space.
  ScratchWorld::write(capture,
                      testkit::crlf("==========================\n"
                                    "odd/bytes #7, from zed, 99 chars, Wed Dec 23 08:00:00 2026\n"
                                    "--------------------------\n"
                                    "Clear the screen: \x1b[2J and ring \x07 twice.\n"
                                    "B\bBo\bol\bld and _\bu_\bn_\bd_\be_\br.\n"
                                    "K\xc3\xb6ln in UTF-8, caf\xe9 in Latin-1.\n" +
                                    std::string(120, 'x') + "\n"));
  home.file({"-n", capture});
  // Control bytes appear as a caret and the character 64 higher: 0x1B gives ^[ and 0x07 gives ^G.
  // Overstrikes leave the last letter struck, bytes above ASCII become \x escapes, and the 120
  // characters break into 78 and 42.
  const std::string expected_c =
      "==========================\n"
      "odd/bytes #7, from zed, 99 chars, Wed Dec 23 08:00:00 2026\n"
      "--------------------------\n"
      "Clear the screen: ^[[2J and ring ^G twice.\n"
      "Bold and under.\n"
      "K\\xC3\\xB6ln in UTF-8, caf\\xE9 in Latin-1.\n" +
      std::string(78, 'x') + "\n" + std::string(42, 'x') + "\n";
  platform::HostRun run = home.reader({"--show", "odd/bytes", "7"});
  EXPECT_TRUE(same_bytes(expected_c, run.out)) << run.err;
  std::string expected_utf8 = expected_c;
  // The 11 characters are K, two escapes of 4 each, and "ln". Only this word changes: in UTF-8 the
  // two bytes form a letter, while the lone 0xE9 of the Latin-1 word is not valid and stays an
  // escape.
  expected_utf8.replace(expected_utf8.find("K\\xC3\\xB6ln"), 11, "K\xc3\xb6ln");
  // The message and the arguments are the same as before, so a difference in the output can come
  // only from the locale.
  run = home.reader({"--show", "odd/bytes", "7"}, {"LC_ALL=C.UTF-8"});
  EXPECT_TRUE(same_bytes(expected_utf8, run.out)) << run.err;
}

}  // namespace
