/*
 * Checks the recognition of captures from both ends. The first three tests go through
 * recognise_capture_file with real files, made in a scratch world or taken from the bundled
 * samples, so that line reading and scanning are tried together. The last one feeds a KindScanner
 * by hand and checks what contradicted_kind makes of its state.
 */
#include "session/capture_kind.h"

#include <gtest/gtest.h>

#include <string>

#include "testkit/testkit.h"

namespace {

using session::CaptureKind;

const std::string kLong = "==========================";
const std::string kShort = "==========";
// A header line that the parser accepts; the cases put it after different separators, so that only
// the separator or what stands between decides the result.
const std::string kHeader = "corvane/general #12, from alice, 34 chars, Mon Dec 21 2026";

// One text and the kind expected of it; the name is printed on failure, since all cases run in one
// loop.
struct KindCase {
  const char* name;
  std::string text;
  CaptureKind kind;
};

TEST(CaptureKindTest, RecognisesTheKindByContent) {
  const KindCase cases[] = {
      {"long separator and header, CR LF", kLong + "\r\n" + kHeader + "\r\nbody\r\n",
       CaptureKind::messages},
      {"short separator and header, LF", kShort + "\n" + kHeader + "\n", CaptureKind::messages},
      {"service preamble first", "VEQ Ok: read new\r\n\r\n" + kLong + "\r\n" + kHeader + "\r\n",
       CaptureKind::messages},
      {"separator followed by text", kLong + "\r\njust text\r\n", CaptureKind::session_log},
      {"empty line between separator and header", kLong + "\r\n\r\n" + kHeader + "\r\n",
       CaptureKind::session_log},
      {"separator with a trailing blank", kLong + " \r\n" + kHeader + "\r\n",
       CaptureKind::session_log},
      {"separator of 11 '='", kShort + "=\r\n" + kHeader + "\r\n", CaptureKind::session_log},
      {"conference name of 16 characters",
       kLong + "\r\nabcdefghijklmnop/general #1, from a, 3 chars,\r\n", CaptureKind::session_log},
      {"sender after empty lines", "\r\n\n\r\nFrom: bob@veq.example\r\nSubject: hi\r\n",
       CaptureKind::mail},
      {"resent sender", "Resent-From: carol@veq.example\r\n", CaptureKind::mail},
      {"sender in lower case", "from: bob\r\n", CaptureKind::session_log},
      {"sender not on the first non-empty line", "Subject: hi\r\nFrom: bob\r\n",
       CaptureKind::session_log},
      {"blank line before the sender is not empty", " \r\nFrom: bob\r\n", CaptureKind::session_log},
      {"mail quoting a conference message", "From: bob\r\n" + kShort + "\r\n" + kHeader + "\r\n",
       CaptureKind::messages},
      {"nothing at all", "", CaptureKind::session_log},
      {"session log", "CONNECT 2400\r\nVEQ Ok:\r\n", CaptureKind::session_log},
  };
  testkit::ScratchWorld world("C");
  const std::string file = world.host('C', "CAPTURE.TXT");
  for (const KindCase& c : cases) {
    testkit::ScratchWorld::write(file, c.text);
    CaptureKind kind = CaptureKind::messages;
    // A failed read ends the test, because kind would then hold only its starting value; a wrong
    // kind below is noted and the next case still runs.
    ASSERT_EQ(session::recognise_capture_file(file.c_str(), &kind), 0) << c.name;
    EXPECT_EQ(kind, c.kind) << c.name;
  }
}

TEST(CaptureKindTest, FileIsReadAcrossBlocksAndLongLines) {
  testkit::ScratchWorld world("C");
  // A preamble that puts the separator across the reader's 1 MB block
  // boundary, after a line far longer than a parser line.
  std::string preamble = std::string(5000, 'x') + "\r\n";
  // The first line takes 5002 bytes and this one 1048576 - 5002 - 10 = 1043564 plus CR LF, which
  // ends the preamble at 1048568. So 8 of the 26 '=' lie before the 1 MB mark and 18 after it.
  preamble += std::string((1 << 20) - preamble.size() - 10, 'p') + "\r\n";
  std::string path = world.host('C', "big.txt");
  testkit::ScratchWorld::write(path, preamble + kLong + "\r\n" + kHeader + "\r\n");
  // Starts as another kind than the one expected, so the check below passes only if the call has
  // written its answer.
  CaptureKind kind = CaptureKind::session_log;
  ASSERT_EQ(session::recognise_capture_file(path.c_str(), &kind), 0);
  EXPECT_EQ(kind, CaptureKind::messages);

  // Two failures that must give -1: a file that this test does not write, and the path of drive C
  // with no file name.
  EXPECT_EQ(session::recognise_capture_file(world.host('C', "none.txt").c_str(), &kind), -1);
  EXPECT_EQ(session::recognise_capture_file(world.host('C').c_str(), &kind), -1);
}

TEST(CaptureKindTest, BundledSamplesAreRecognised) {
  const std::pair<const char*, CaptureKind> samples[] = {
      {"newmess.txt", CaptureKind::messages},
      {"newmail.txt", CaptureKind::mail},
      {"session.txt", CaptureKind::session_log},
  };
  for (const auto& [name, expected] : samples) {
    // The samples are read from the source tree, whose path the build must supply as
    // CORVANE_SOURCE_DIR.
    std::string path = std::string(CORVANE_SOURCE_DIR) + "/samples/" + name;
    CaptureKind kind = CaptureKind::session_log;
    ASSERT_EQ(session::recognise_capture_file(path.c_str(), &kind), 0) << path;
    EXPECT_EQ(kind, expected) << name;
  }
}

}  // namespace

namespace {

TEST(CaptureKindTest, AGivenKindIsContradictedOnlyByAnotherKindsContent) {
  const std::string message = kLong + "\r\n" + kHeader + "\r\nbody\r\n";
  const std::string mail = "From: bob@veq.example\r\nSubject: hi\r\n\r\n";
  struct Case {
    const char* name;
    std::string text;
    CaptureKind given;
    const char* looks;  // null: no contradiction
  };
  // A text that begins as mail and goes on with a message is the telling case: kind() says
  // messages, yet it agrees with -m and contradicts -n.
  const Case cases[] = {
      {"messages as -n", message, CaptureKind::messages, nullptr},
      {"mail as -n", mail, CaptureKind::messages, "mail"},
      {"messages as -m", message, CaptureKind::mail, "conference messages"},
      {"mail quoting a message as -m", mail + message, CaptureKind::mail, nullptr},
      {"mail quoting a message as -n", mail + message, CaptureKind::messages, "mail"},
      {"messages as -s", "logged on\r\n" + message, CaptureKind::session_log,
       "conference messages"},
      // An evening without messages or mail leaves text of neither kind.
      {"no message as -n", "No new messages.\r\n", CaptureKind::messages, nullptr},
      {"empty as -m", "", CaptureKind::mail, nullptr},
      {"text as -s", "logged on\r\n", CaptureKind::session_log, nullptr},
  };
  for (const Case& c : cases) {
    session::KindScanner scanner;
    std::size_t start = 0;
    // An empty text feeds no line at all, so the scanner is asked in its starting state and must
    // contradict nothing.
    while (start < c.text.size()) {
      // The end lies one past the line feed, so the line end is fed too. Each text has to end in a
      // line feed: without one, find gives npos, and npos + 1 wraps to 0.
      std::size_t end = c.text.find('\n', start) + 1;
      scanner.feed(c.text.data() + start, end - start);
      start = end;
    }
    const char* looks = session::contradicted_kind(c.given, scanner);
    // Compares the characters and not the addresses, and accepts null on both sides as equal,
    // which the cases without a contradiction need.
    EXPECT_STREQ(looks, c.looks) << c.name;
  }
}

}  // namespace
