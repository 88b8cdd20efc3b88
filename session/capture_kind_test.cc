/*
 * Checks how a capture is told by its content: whole host files go through recognise_capture_file,
 * lines fed by hand to a KindScanner lead to contradicted_kind, and first blocks go to
 * binary_look. The separator and header texts below are shared, and cases join them with line ends
 * to build captures. Scratch files are written for the made-up cases, samples come from the source
 * tree, and the gzip case needs /bin/gzip on the host.
 */
#include "session/capture_kind.h"

#include <gtest/gtest.h>

#include <string>

#include "testkit/testkit.h"

namespace {

using session::CaptureKind;

// These runs have the two lengths that is_separator_text accepts, 26 and 10, without a line end,
// so that each case can add its own.
const std::string kLong = "==========================";
const std::string kShort = "==========";
const std::string kHeader = "corvane/general #12, from alice, 34 chars, Mon Dec 21 2026";

struct KindCase {
  const char* name;
  std::string text;
  CaptureKind kind;
};

TEST(CaptureKindTest, RecognisesTheKindByContent) {
  // Several cases differ from a match by one line or byte. An empty line after the separator
  // clears after_separator_, so the header below it no longer counts. A blank with CR LF is 3
  // bytes long, so is_empty_text refuses it and it takes the place of the first non-empty line.
  const KindCase cases[] = {
      {"long separator and header, CR LF", kLong + "\r\n" + kHeader + "\r\nbody\r\n",
       CaptureKind::kMessages},
      {"short separator and header, LF", kShort + "\n" + kHeader + "\n", CaptureKind::kMessages},
      {"service preamble first", "VEQ Ok: read new\r\n\r\n" + kLong + "\r\n" + kHeader + "\r\n",
       CaptureKind::kMessages},
      {"separator followed by text", kLong + "\r\njust text\r\n", CaptureKind::kSessionLog},
      {"empty line between separator and header", kLong + "\r\n\r\n" + kHeader + "\r\n",
       CaptureKind::kSessionLog},
      {"separator with a trailing blank", kLong + " \r\n" + kHeader + "\r\n",
       CaptureKind::kSessionLog},
      {"separator of 11 '='", kShort + "=\r\n" + kHeader + "\r\n", CaptureKind::kSessionLog},
      {"conference name of 16 characters",
       kLong + "\r\nabcdefghijklmnop/general #1, from a, 3 chars,\r\n", CaptureKind::kSessionLog},
      {"sender after empty lines", "\r\n\n\r\nFrom: bob@veq.example\r\nSubject: hi\r\n",
       CaptureKind::kMail},
      {"resent sender", "Resent-From: carol@veq.example\r\n", CaptureKind::kMail},
      {"sender in lower case", "from: bob\r\n", CaptureKind::kSessionLog},
      {"sender not on the first non-empty line", "Subject: hi\r\nFrom: bob\r\n",
       CaptureKind::kSessionLog},
      {"blank line before the sender is not empty", " \r\nFrom: bob\r\n", CaptureKind::kSessionLog},
      {"mail quoting a conference message", "From: bob\r\n" + kShort + "\r\n" + kHeader + "\r\n",
       CaptureKind::kMessages},
      {"nothing at all", "", CaptureKind::kSessionLog},
      {"session log", "CONNECT 2400\r\nVEQ Ok:\r\n", CaptureKind::kSessionLog},
  };
  testkit::ScratchWorld world("C");
  const std::string file = world.host('C', "CAPTURE.TXT");
  for (const KindCase& c : cases) {
    testkit::ScratchWorld::write(file, c.text);
    // Starts as a kind that the mail and log cases do not expect, so a result left unwritten shows
    // there.
    CaptureKind kind = CaptureKind::kMessages;
    ASSERT_EQ(session::recognise_capture_file(file.c_str(), &kind), 0) << c.name;
    EXPECT_EQ(kind, c.kind) << c.name;
  }
}

TEST(CaptureKindTest, FileIsReadAcrossBlocksAndLongLines) {
  testkit::ScratchWorld world("C");
  // This preamble puts the separator across the reader's 1 MB block boundary, after a line far
  // longer than a parser line.
  std::string preamble = std::string(5000, 'x') + "\r\n";
  // With this line the preamble is 1048576 - 10 + 2 = 1048568 bytes long, so 8 of the separator's
  // '=' lie before the 1048576 mark and 18 after it.
  preamble += std::string((1 << 20) - preamble.size() - 10, 'p') + "\r\n";
  std::string path = world.host('C', "big.txt");
  testkit::ScratchWorld::write(path, preamble + kLong + "\r\n" + kHeader + "\r\n");
  CaptureKind kind = CaptureKind::kSessionLog;
  ASSERT_EQ(session::recognise_capture_file(path.c_str(), &kind), 0);
  EXPECT_EQ(kind, CaptureKind::kMessages);

  // A missing file and the path of drive C itself must both give -1, whether the opening or the
  // reading fails.
  EXPECT_EQ(session::recognise_capture_file(world.host('C', "none.txt").c_str(), &kind), -1);
  EXPECT_EQ(session::recognise_capture_file(world.host('C').c_str(), &kind), -1);
}

TEST(CaptureKindTest, BundledSamplesAreRecognised) {
  const std::pair<const char*, CaptureKind> samples[] = {
      {"newmess.txt", CaptureKind::kMessages},
      {"newmail.txt", CaptureKind::kMail},
      {"session.txt", CaptureKind::kSessionLog},
  };
  for (const auto& [name, expected] : samples) {
    std::string path = std::string(CORVANE_SOURCE_DIR) + "/samples/" + name;
    CaptureKind kind = CaptureKind::kSessionLog;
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
  // The mail that quotes a message scans as conference messages, but contradicted_kind asks
  // starts_as_mail() first, so it agrees with -m and contradicts -n.
  const Case cases[] = {
      {"messages as -n", message, CaptureKind::kMessages, nullptr},
      {"mail as -n", mail, CaptureKind::kMessages, "mail"},
      {"messages as -m", message, CaptureKind::kMail, "conference messages"},
      {"mail quoting a message as -m", mail + message, CaptureKind::kMail, nullptr},
      {"mail quoting a message as -n", mail + message, CaptureKind::kMessages, "mail"},
      {"messages as -s", "logged on\r\n" + message, CaptureKind::kSessionLog,
       "conference messages"},
      // An evening without messages or mail leaves text of neither kind.
      {"no message as -n", "No new messages.\r\n", CaptureKind::kMessages, nullptr},
      {"empty as -m", "", CaptureKind::kMail, nullptr},
      {"text as -s", "logged on\r\n", CaptureKind::kSessionLog, nullptr},
  };
  for (const Case& c : cases) {
    session::KindScanner scanner;
    std::size_t start = 0;
    while (start < c.text.size()) {
      // Each piece keeps its LF, as feed expects. A text that is not empty must end in LF: without
      // one, find gives npos, npos + 1 wraps to 0, and the loop would not end.
      std::size_t end = c.text.find('\n', start) + 1;
      scanner.feed(c.text.data() + start, end - start);
      start = end;
    }
    const char* looks = session::contradicted_kind(c.given, scanner);
    // STREQ takes two null pointers as equal and a null as different from any text, so one check
    // serves both outcomes.
    EXPECT_STREQ(looks, c.looks) << c.name;
  }
}

}  // namespace

namespace {

std::string first_block_of(const std::string& host_path) {
  return testkit::ScratchWorld::read(host_path).substr(0, session::kFirstBlock);
}

// Real captures carry any byte, and none of these may be taken for a program.
TEST(CaptureKindTest, NoRealTextLooksBinaryWhateverBytesItHolds) {
  std::string long_text;
  while (long_text.size() < 3 * session::kFirstBlock) long_text += "a line of the listing\r\n";
  std::string noisy = long_text;
  noisy[100] = '\0';  // a stray NUL from the line
  // The 31 NUL bytes are over half of these 57 bytes but one short of kNoiseNuls (32), so the text
  // passes. The closing words keep the run from being left out as a tail.
  std::string short_noise = "CONNECT 2400\r\n" + std::string(31, '\0') + "NO CARRIER\r\n";
  // This file was cut short by a crash: its text, then zeros to the end of its last block.
  std::string cut = "CONNECT 2400\r\nVEQ Ok: read new\r\n" + std::string(6000, '\0');
  struct Case {
    const char* name;
    std::string bytes;
  };
  // Cut to 4096 bytes, the crash case is 32 bytes of text and 4064 zeros, which are left out as a
  // tail. The MZ text has no NUL in its first 64 bytes, and the BZh9 text lacks the block mark
  // after its digit.
  const Case cases[] = {
      {"Latin-1", "Gr\374\337e aus K\366ln, caf\351, se\361or\r\n"},
      {"UTF-8", "日本語のテキスト 😀 Ελληνικά Добрый день\r\n"},
      {"code page 437 boxes", "\xc9\xcd\xcd\xbb\r\n\xba VEQ \xba\r\n\xc8\xcd\xcd\xbc\r\n"},
      {"control characters", "\x1b[2J\x1b[1;1HVEQ\x07 Ok:\b\b\bOk:\x0c\r\n\x1a\x1a\r\n"},
      {"overstrikes", "_\bn_\bo_\bt_\be B\bBo\bol\bld\bd\r\n"},
      {"a stray NUL in a long text", noisy},
      {"line noise of NUL bytes", short_noise},
      {"a tail of zeros after a crash", cut},
      {"a text that begins as a DOS program's letters", "MZ-80 owners meet on Friday\r\n"},
      {"a text that begins as bzip2's letters", "BZh9 is the tag\r\n"},
      {"a text that begins PK", "PK: see the notice\r\n"},
      {"a script", "#!/bin/sh\necho hello\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(session::binary_look(c.bytes.substr(0, session::kFirstBlock)), nullptr) << c.name;
  }
  for (const char* sample : {"newmess.txt", "newmail.txt", "session.txt"}) {
    const std::string path = std::string(CORVANE_SOURCE_DIR) + "/samples/" + sample;
    EXPECT_EQ(session::binary_look(first_block_of(path)), nullptr) << sample;
  }
}

TEST(CaptureKindTest, ProgramsCompressedDataAndNulBytesAreNotText) {
  const std::string sample = std::string(CORVANE_SOURCE_DIR) + "/samples/session.txt";
  // Packs the session sample with a host program. A failed run gives an empty string, which the
  // ASSERT_FALSE below reports; binary_look would return null for it.
  auto packed = [&](const char* program, std::vector<std::string> args) {
    args.push_back(sample);
    platform::HostRun run = testkit::run(program, args, {});
    return run.exit_code == 0 ? run.out.substr(0, session::kFirstBlock) : std::string();
  };
  std::string utf16;
  // Puts a NUL after each of the 32 characters. The table doubles the result because one copy
  // would pass: its last NUL is left out as a tail, and 31 are too few. Two copies leave 63 in 127
  // bytes.
  for (char c : std::string("CONNECT 2400\r\nVEQ Ok: read new\r\n")) utf16 += std::string{c, '\0'};
  std::string scattered;
  // Gives 250 NUL bytes in 1000, exactly a quarter, so 250 * 4 >= 1000 just holds. The last byte
  // is an 'x', so no tail is left out.
  for (int i = 0; i < 1000; ++i) scattered += (i % 4 == 0) ? '\0' : 'x';
  // The 62 NUL bytes would also meet the quarter rule (248 >= 90), so the expected words depend on
  // the DOS test coming first.
  std::string dos_program = "MZ" + std::string(62, '\0') + "This program cannot be run";
  struct Case {
    const char* name;
    std::string block;
    const char* why;
  };
  // The zip and xz blocks are given with their length, because a string made from the literal
  // alone would stop at its first NUL.
  const Case cases[] = {
      {"the kit's own program", first_block_of(testkit::bin("tarvo")),
       "it looks like a program (ELF)"},
      {"a DOS program", dos_program, "it looks like a program (DOS or Windows)"},
      {"gzip", packed("/bin/gzip", {"gzip", "-c"}),
       "it looks like compressed data (gzip); unpack it first"},
      {"bzip2", "BZh91AY&SY\x12\x34", "it looks like compressed data (bzip2); unpack it first"},
      {"zip", std::string("PK\x03\x04\x14\0\0\0", 8),
       "it looks like compressed data (zip); unpack it first"},
      {"xz", std::string("\3757zXZ\0\0\4", 8),
       "it looks like compressed data (xz); unpack it first"},
      {"UTF-16", utf16 + utf16,
       "a quarter or more of its first bytes are NUL bytes, as in a program or a UTF-16 text"},
      {"NUL bytes scattered", scattered,
       "a quarter or more of its first bytes are NUL bytes, as in a program or a UTF-16 text"},
      {"zeros", std::string(session::kFirstBlock, '\0'), "it holds nothing but NUL bytes"},
  };
  for (const Case& c : cases) {
    ASSERT_FALSE(c.block.empty()) << c.name;
    const char* why = session::binary_look(c.block);
    EXPECT_STREQ(why, c.why) << c.name;
  }
}

}  // namespace
