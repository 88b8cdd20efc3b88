// These tests run the built TRMAIL on captures in a scratch drive C and decode
// the index file record by record.
#include "mailtool/trmail.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "format/index_record.h"
#include "testkit/testkit.h"

namespace mailtool {
namespace {

using testkit::crlf;

// --- TRMAIL end to end --------------------------------------------------

struct Entry {
  // Held without the field's trailing zero bytes, so that it compares equal to a plain literal.
  std::string author;
  std::uint32_t number;
  std::uint32_t reply;
  std::int32_t start;
  std::int32_t length;
  std::uint16_t lines;
};

// Lets EXPECT_EQ compare whole vectors of entries.
bool operator==(const Entry& a, const Entry& b) {
  return a.author == b.author && a.number == b.number && a.reply == b.reply && a.start == b.start &&
         a.length == b.length && a.lines == b.lines;
}

// GoogleTest picks this up to print entries readably when a comparison fails.
std::ostream& operator<<(std::ostream& os, const Entry& e) {
  return os << "{" << e.author << " #" << e.number << " re " << e.reply << " at " << e.start
            << " len " << e.length << " lines " << e.lines << "}";
}

// The capture under the name the program is given, then under its path below the scratch drive's
// root. The index name differs from it only in the extension.
const char kCaptureDos[] = "C:\\MAIL\\NEWMAIL.QVF";
const char kCaptureHost[] = "MAIL/NEWMAIL.QVF";
const char kIndexHost[] = "MAIL/NEWMAIL.QVX";

struct MailRun {
  platform::HostRun run;
  std::string index;  // the index file's bytes
};

// Takes the program's name as the first argument, as main would see it, and passes the home
// directory in TRDIR. It reads back one fixed index path on drive C, so tests with a capture
// elsewhere start the program themselves.
MailRun run_trmail(const testkit::ScratchWorld& world, const std::vector<std::string>& args,
                   const std::string& home = "C:\\CORVANE") {
  MailRun r;
  r.run = testkit::run(testkit::bin("trmail"), args, {"TRDIR=" + home});
  r.index = testkit::ScratchWorld::read(world.host('C', kIndexHost));
  return r;
}

std::vector<Entry> decode_entries(const std::string& bytes) {
  std::vector<Entry> entries;
  for (std::size_t at = 0; at + format::kEntrySize <= bytes.size(); at += format::kEntrySize) {
    format::IndexEntry e;
    format::decode_entry(reinterpret_cast<const unsigned char*>(bytes.data() + at), &e);
    entries.push_back({std::string(e.author, strnlen(e.author, sizeof e.author)), e.number,
                       e.comment_to, e.start, e.length, e.line_count});
  }
  return entries;
}

// A capture with the output and the entries expected from it. The title becomes part of the test's
// name, so it must be unique and hold only letters, digits or underscores.
struct MailCase {
  const char* title;
  std::string capture;
  std::string out;  // after the "Index: " line
  std::vector<Entry> entries;
};

class TrmailTest : public ::testing::TestWithParam<MailCase> {};

TEST_P(TrmailTest, IndexesTheCapture) {
  const MailCase& c = GetParam();
  testkit::ScratchWorld world;
  testkit::ScratchWorld::write(world.host('C', kCaptureHost), c.capture);
  MailRun r = run_trmail(world, {"TRMAIL", kCaptureDos});
  EXPECT_EQ(0, r.run.exit_code) << r.run.err;
  EXPECT_EQ("Index: C:\\MAIL\\NEWMAIL.QVF\n" + c.out, r.run.out);
  EXPECT_EQ(0u, r.index.size() % format::kEntrySize);
  EXPECT_EQ(c.entries, decode_entries(r.index));
}

// Makes three header lines and then the body, so the expected line count is 3 plus the body's
// lines. The dot before the number is what mail_number looks for. The body is passed with bare
// line feeds, as crlf is applied here to the whole text.
std::string message(const std::string& sender, std::uint32_t number, const std::string& body) {
  return crlf("From: " + sender + "@host.org\nMessage-Id: <m." + std::to_string(number) +
              "@host.org>\nSubject: s\n" + body);
}

// Sizes include the carriage returns, because offsets and lengths in the index measure the file
// and not the translated text.
std::int32_t size_of(const std::string& s) { return static_cast<std::int32_t>(s.size()); }

// Has to equal the scanner's marker to the last character, line feed included, since the whole
// line is compared. It must stand above the strings built from it, as objects in one source file
// are initialised in order.
const std::string kMarker = "-------- Original Message --------\n";

// The last line has no line end and still counts, which makes 4 lines.
const std::string kOne = crlf("From: alice@x\nMessage-Id: <a.7@x>\nSubject: s\nbody");
const std::string kFirst = message("alice", 101, "line one\nline two\n");
const std::string kSecond = message("bob", 102, "reply\n");
// Three header lines, "look", the marker, the sender line it covers and "old" make 7 lines in one
// message.
const std::string kForwarded = message("alice", 1, "look\n" + kMarker + "From: bob@y\nold\n");
const std::string kAfterForward = message("carol", 2, "x\n");
const std::string kMarkerThenTwo = message("alice", 1, "look\n" + kMarker);
// Placed after a marker, both sender lines go to the next message. That message takes its name
// from bob's line, passes over carol's while it looks for an identifier, and so ends up as bob
// with number 9.
const std::string kTwoSenders =
    crlf("From: bob@y\nFrom: carol@z\nMessage-Id: <c.9@z>\nSubject: u\nend\n");
// The prefix and the x's fill 8 + 247 = 255 characters, so a reader that cut lines there would see
// a sender line begin. The whole line has 300 characters, fewer than the 1023 of one part, and
// counts once.
const std::string kLongLine = "X-Long: " + std::string(247, 'x') + "From: evil@host" +
                              std::string(30, 'y') + "\r\n";  // From: at byte 256
// The long line brings its own line end, so it is joined on outside crlf.
const std::string kLong = message("alice", 5, "") + kLongLine + crlf("after\n");
// The first subject comes before the identifier and is passed over. The search for the next one
// runs through b's sender and identifier lines to "Subject: late", so all 8 lines become one
// message from a.
const std::string kSubjectEarly = crlf(
    "From: a@x\nSubject: early\nMessage-Id: <a.5@x>\nbody\nFrom: b@y\nMessage-Id: "
    "<b.6@y>\nSubject: late\nbody2\n");
// The reply line stands directly before the subject, so 19 is kept.
const std::string kReplied =
    crlf("From: a@x\nMessage-Id: <a.20@x>\nIn-Reply-To: <q.19@x>\nSubject: re\n");
// The line between reply and subject sets the reply number back to 0.
const std::string kNotLastBeforeSubject =
    crlf("From: b@x\nMessage-Id: <b.21@x>\nIn-Reply-To: <q.19@x>\nX-Other: 1\nSubject: re\n");
// The first identifier has no dot before its '@', reads as 0 and is skipped; the second gives 12.
const std::string kNoIdDot =
    crlf("From: a@x\nMessage-Id: <noid@x.org>\nMessage-Id: <a.12@x>\nSubject: s\n");
// The resent sender line selects the resent prefixes, so the plain identifier with number 1 is
// ignored and 33 is taken.
const std::string kResent =
    crlf("Resent-From: rick@x\nMessage-Id: <m.1@x>\nResent-Message-Id: <r.33@x>\nSubject: fw\n");
// In order: a capital ends the name at once, a second blank does the same, twenty letters are cut
// to fourteen, and a dot ends "joe".
const std::string kNames[] = {
    crlf("From: Alice@x\nMessage-Id: <a.1@x>\nSubject: s\n"),
    crlf("From:  bob@x\nMessage-Id: <a.2@x>\nSubject: s\n"),
    crlf("From: abcdefghijklmnopqrst@x\nMessage-Id: <a.3@x>\nSubject: s\n"),
    crlf("From: joe.smith@x\nMessage-Id: <a.4@x>\nSubject: s\n"),
};

std::string many_lines(int count) {
  std::string lines;
  for (int i = 0; i < count; ++i) lines += "x\n";
  return lines;
}
const std::string kHuge = message("carol", 3, many_lines(65533));
// A line of 5 * 1023 characters and its line feed counts as 6 lines, so with
// 65527 short lines a message has 65536 lines, and with one fewer it has 65535.
const std::string kPartsLine = std::string(5 * 1023, 'z') + "\n";
// The line feed is character 5116 and stands alone in the sixth part. With the three header lines
// the sum is 3 + 65527 + 6 = 65536, one more than 16 bits hold.
const std::string kHugeByParts = message("carol", 3, many_lines(65527) + kPartsLine);
// 3 + 65526 + 6 = 65535, the largest count that is still indexed.
const std::string kFullByParts = message("dave", 4, many_lines(65526) + kPartsLine);

// The offset at which the name case with this position starts: the size of all those before it.
std::int32_t sum_sizes(std::size_t count) {
  std::int32_t total = 0;
  for (std::size_t i = 0; i < count; ++i) total += size_of(kNames[i]);
  return total;
}

// Each expected start is the size of everything before the message, and a message that was left
// out still counts towards it. An end-of-file mark adds nothing to the length. When a later
// message is cut short, the entries written before it remain in the index.
INSTANTIATE_TEST_SUITE_P(
    Cases, TrmailTest,
    ::testing::Values(
        MailCase{"OneMessageWithoutFinalLineEnd", kOne, "", {{"alice", 7, 0, 0, size_of(kOne), 4}}},
        MailCase{"TwoMessages",
                 kFirst + kSecond,
                 "",
                 {{"alice", 101, 0, 0, size_of(kFirst), 5},
                  {"bob", 102, 0, size_of(kFirst), size_of(kSecond), 4}}},
        MailCase{
            "SenderLineInBodyStartsAMessage",
            message("alice", 1, "text\n") + kAfterForward,
            "",
            {{"alice", 1, 0, 0, size_of(message("alice", 1, "text\n")), 4},
             {"carol", 2, 0, size_of(message("alice", 1, "text\n")), size_of(kAfterForward), 4}}},
        MailCase{"SenderLineAfterMarkerStaysInBody",
                 kForwarded + kAfterForward,
                 "",
                 {{"alice", 1, 0, 0, size_of(kForwarded), 7},
                  {"carol", 2, 0, size_of(kForwarded), size_of(kAfterForward), 4}}},
        MailCase{"SenderAfterMarkerAtEndOfFile",
                 kForwarded,
                 "",
                 {{"alice", 1, 0, 0, size_of(kForwarded), 7}}},
        MailCase{"TwoSenderLinesAfterMarkerBothGoToTheNext",
                 kMarkerThenTwo + kTwoSenders,
                 "",
                 {{"alice", 1, 0, 0, size_of(kMarkerThenTwo), 5},
                  {"bob", 9, 0, size_of(kMarkerThenTwo), size_of(kTwoSenders), 5}}},
        MailCase{
            "LongLineIsOneLineAndNoSender", kLong, "", {{"alice", 5, 0, 0, size_of(kLong), 5}}},
        MailCase{"SubjectBeforeIdentifierTakesTheNextSubject",
                 kSubjectEarly,
                 "",
                 {{"a", 5, 0, 0, size_of(kSubjectEarly), 8}}},
        MailCase{"ReplyNumberOnlyFromTheLastLineBeforeSubject",
                 kReplied + kNotLastBeforeSubject,
                 "",
                 {{"a", 20, 19, 0, size_of(kReplied), 4},
                  {"b", 21, 0, size_of(kReplied), size_of(kNotLastBeforeSubject), 5}}},
        MailCase{"IdentifierWithoutDotIsPassedOver",
                 kNoIdDot,
                 "",
                 {{"a", 12, 0, 0, size_of(kNoIdDot), 4}}},
        MailCase{"ResentSetTakesTheResentIdentifier",
                 kResent,
                 "",
                 {{"rick", 33, 0, 0, size_of(kResent), 4}}},
        MailCase{"SenderNames",
                 kNames[0] + kNames[1] + kNames[2] + kNames[3],
                 "",
                 {{"", 1, 0, 0, size_of(kNames[0]), 3},
                  {"", 2, 0, sum_sizes(1), size_of(kNames[1]), 3},
                  {"abcdefghijklmn", 3, 0, sum_sizes(2), size_of(kNames[2]), 3},
                  {"joe", 4, 0, sum_sizes(3), size_of(kNames[3]), 3}}},
        // 65533 body lines make 65536 lines; a 16-bit count would say 0.
        MailCase{"MessageOfMoreLinesThanACountHoldsIsLeftOut",
                 kFirst + kHuge + kSecond,
                 "ERROR: Message too long for its index, not indexed: carol #3.\n",
                 {{"alice", 101, 0, 0, size_of(kFirst), 5},
                  {"bob", 102, 0, size_of(kFirst + kHuge), size_of(kSecond), 4}}},
        MailCase{"LongLinesCountInPartsTowardsTheLimit",
                 kFirst + kHugeByParts + kFullByParts,
                 "ERROR: Message too long for its index, not indexed: carol #3.\n",
                 {{"alice", 101, 0, 0, size_of(kFirst), 5},
                  {"dave", 4, 0, size_of(kFirst + kHugeByParts), size_of(kFullByParts), 65535}}},
        // Read as text, the capture ends at a Ctrl-Z. What follows the mark is
        // named, and a mark with nothing after it is only the end.
        MailCase{"TextAfterAnEndOfFileMarkIsNamed",
                 kFirst + "\x1a" + kSecond,
                 "ERROR: Text after an end-of-file mark not indexed: C:\\MAIL\\NEWMAIL.QVF.\n",
                 {{"alice", 101, 0, 0, size_of(kFirst), 5}}},
        MailCase{
            "EndOfFileMarkAtTheEnd", kOne + "\x1a", "", {{"alice", 7, 0, 0, size_of(kOne), 4}}},
        MailCase{"NoIdentifierBeforeTheEnd",
                 crlf("From: a@x\nMessage-Id: <none@x.y>\nSubject: s\n"),
                 "TRSYSERROR,TRMAIL,34,-3\n",
                 {}},
        MailCase{"NoSubjectBeforeTheEnd",
                 kFirst + crlf("From: a@x\nMessage-Id: <a.3@x>\nbody\n"),
                 "TRSYSERROR,TRMAIL,34,-4\n",
                 {{"alice", 101, 0, 0, size_of(kFirst), 5}}}),
    [](const ::testing::TestParamInfo<MailCase>& info) { return std::string(info.param.title); });

// These runs stop before the index is created. The second value is errno where opening the capture
// fails, 2 for a file that does not exist, and 0 for an empty one, where no error was set.
TEST(TrmailStartTest, StatusCodesBeforeIndexing) {
  testkit::ScratchWorld world;
  struct Case {
    const char* title;
    std::vector<std::string> args;
    const char* capture;  // null: no capture file
    std::string out;
  } cases[] = {
      {"no argument", {"TRMAIL"}, nullptr, "TRSYSERROR,TRMAIL,31,-1\n"},
      {"missing capture", {"TRMAIL", kCaptureDos}, nullptr, "TRSYSERROR,TRMAIL,36,2\n"},
      {"empty capture", {"TRMAIL", kCaptureDos}, "", "TRSYSERROR,TRMAIL,36,0\n"},
      {"first line no sender line",
       {"TRMAIL", kCaptureDos},
       "Subject: x\r\nFrom: a@b\r\n",
       "TRSYSERROR,TRMAIL,32,-1\n"},
  };
  // All rows share one scratch world, so the capture of the row before is removed first; removing
  // a file that is not there does no harm.
  for (const auto& c : cases) {
    std::filesystem::remove(world.host('C', kCaptureHost));
    // An empty string still creates a file, which is how the empty capture differs from the
    // missing one.
    if (c.capture != nullptr)
      testkit::ScratchWorld::write(world.host('C', kCaptureHost), c.capture);
    MailRun r = run_trmail(world, c.args);
    EXPECT_EQ(0, r.run.exit_code) << c.title;
    EXPECT_EQ(c.out, r.run.out) << c.title;
    EXPECT_FALSE(testkit::ScratchWorld::exists(world.host('C', kIndexHost))) << c.title;
  }
}

TEST(TrmailIndexFileTest, LongerOldIndexIsCutToTheNewLength) {
  testkit::ScratchWorld world;
  testkit::ScratchWorld::write(world.host('C', kCaptureHost), kFirst + kSecond);
  testkit::ScratchWorld::write(world.host('C', kIndexHost),
                               std::string(10 * format::kEntrySize, '\x55'));
  MailRun r = run_trmail(world, {"TRMAIL", kCaptureDos});
  EXPECT_EQ("Index: C:\\MAIL\\NEWMAIL.QVF\n", r.run.out);
  ASSERT_EQ(2 * format::kEntrySize, r.index.size());
  EXPECT_EQ(102u, decode_entries(r.index)[1].number);
}

TEST(TrmailIndexFileTest, FullModeWritesDescriptorsForTheMailTopic) {
  for (const char* flag : {"-", "/"}) {
    testkit::ScratchWorld world;
    testkit::ScratchWorld::write(world.host('C', kCaptureHost), kReplied + kSecond);
    MailRun r = run_trmail(world, {"TRMAIL", std::string(flag) + "c:\\mail\\newmail.qvf"});
    EXPECT_EQ("Index: C:\\MAIL\\NEWMAIL.QVF\n", r.run.out) << flag;

    std::string expected;
    const Entry entries[] = {{"a", 20, 19, 0, size_of(kReplied), 4},
                             {"bob", 102, 0, size_of(kReplied), size_of(kSecond), 4}};
    for (const Entry& e : entries) {
      format::MessageRecord d = {};
      std::strcpy(d.topic_path, "C:\\CORVANE\\YOURMAIL\\MAIL.TXT");
      std::strcpy(d.conference, "yourmail");
      std::strcpy(d.topic, "mail");
      std::strcpy(d.author, e.author.c_str());
      d.number = e.number;
      d.comment_to = e.reply;
      d.start = e.start;
      d.line_count = e.lines;
      unsigned char bytes[format::kDescriptorSize];
      format::encode_descriptor(d, bytes);
      expected.append(reinterpret_cast<const char*>(bytes), sizeof bytes);
    }
    EXPECT_TRUE(testkit::same_bytes(expected, r.index)) << flag;
  }
}

// TRUPDATE files a mail by the line count of its descriptor and reads a line
// longer than 1023 characters as several, so TRMAIL counts it the same way.
TEST(TrmailIndexFileTest, LongLinesCountAsTrupdateFilesThem) {
  testkit::ScratchWorld world;
  const std::string a1023(1023, 'a'), b1024(1024, 'b'), c3000(3000, 'c');
  const std::string first =
      message("alice", 1, "start\n" + a1023 + "\n" + b1024 + "\n" + c3000 + "\nlast\n");
  const std::string second = message("bob", 2, "next\n");
  testkit::ScratchWorld::write(world.host('C', "CORVANE/TRNEW/NEWMAIL.QVF"), first + second);
  const std::vector<std::string> env = {"TRDIR=C:\\CORVANE"};
  platform::HostRun indexed =
      testkit::run(testkit::bin("trmail"), {"TRMAIL", "-C:\\CORVANE\\TRNEW\\NEWMAIL.QVF"}, env);
  ASSERT_EQ("Index: C:\\CORVANE\\TRNEW\\NEWMAIL.QVF\n", indexed.out);
  platform::HostRun filed = testkit::run(
      testkit::bin("trupdate"), {"TRUPDATE", "C:\\CORVANE\\TRNEW\\NEWMAIL.QVF", "subject"}, env);
  ASSERT_EQ(0, filed.exit_code) << filed.out << filed.err;

  // A body line past 80 characters without a blank is filed cut after 78.
  auto cut = [](const std::string& line) {
    return crlf(line.substr(0, 78) + "\n" + line.substr(78) + "\n");
  };
  const std::string expected =
      crlf("From: alice@host.org\nMessage-Id: <m.1@host.org>\nSubject: s\nstart\n") + cut(a1023) +
      cut(b1024) + cut(c3000) + crlf("last\n") + second;
  const std::string topic =
      testkit::ScratchWorld::read(world.host('C', "CORVANE/YOURMAIL/MAIL.TXT"));
  EXPECT_TRUE(testkit::same_bytes(expected, topic));
}

TEST(TrmailIndexFileTest, FullModeRefusesAHomeTooLongForTheTopicPath) {
  testkit::ScratchWorld world;
  // The home has 53 characters and "\YOURMAIL\MAIL.TXT" adds 18, which makes a path of 71.
  std::string home = "C:\\" + std::string(50, 'H');
  testkit::ScratchWorld::write(world.host('C', kCaptureHost), kFirst);
  MailRun r = run_trmail(world, {"TRMAIL", std::string("-") + kCaptureDos}, home);
  // No "Index: " line comes first, because the topic path is checked before the capture is even
  // opened.
  EXPECT_EQ("ERROR: Mail topic path too long under: " + home + ".\nTRSYSERROR,TRMAIL,33,-1\n",
            r.run.out);
  EXPECT_FALSE(testkit::ScratchWorld::exists(world.host('C', kIndexHost)));
}

TEST(TrmailIndexFileTest, CaptureNameTooLongForItsIndexIsRefused) {
  testkit::ScratchWorld world;
  std::string dir(60, 'M');
  testkit::ScratchWorld::write(world.host('C', dir + "/NEWMAIL.QVF"), kFirst);
  std::string name = "C:\\" + dir + "\\NEWMAIL.QVF";
  platform::HostRun run =
      testkit::run(testkit::bin("trmail"), {"TRMAIL", name}, {"TRDIR=C:\\CORVANE"});
  EXPECT_EQ("Index: " + name + "\nERROR: Name too long for its index: " + name +
                ".\nTRSYSERROR,TRMAIL,35,-1\n",
            run.out);
  EXPECT_FALSE(testkit::ScratchWorld::exists(world.host('C', dir + "/NEWMAIL.QVX")));
}

// Drive D is a small tmpfs that the capture nearly fills (mounting needs root).
// The index's records stay in the stream's buffer until the end of the run,
// where the disk turns them away.
TEST(TrmailDiskFullTest, FullDiskIsReportedWith128) {
  testkit::ScratchWorld world("CD");
  platform::HostRun mount = testkit::run(
      "/bin/mount", {"mount", "-t", "tmpfs", "-o", "size=64k", "tmpfs", world.host('D')}, {});
  if (mount.exit_code != 0) GTEST_SKIP() << "cannot mount a tmpfs here (needs root)";
  std::string capture;
  for (std::uint32_t n = 1; capture.size() < 58000; ++n) capture += message("alice", n, "text\n");
  testkit::ScratchWorld::write(world.host('D', "NEWMAIL.QVF"), capture);
  platform::HostRun run =
      testkit::run(testkit::bin("trmail"), {"TRMAIL", "D:\\NEWMAIL.QVF"}, {"TRDIR=C:\\CORVANE"});
  testkit::run("/bin/umount", {"umount", world.host('D')}, {});
  EXPECT_EQ(0, run.exit_code) << run.err;
  EXPECT_EQ("Index: D:\\NEWMAIL.QVF\nERROR: Out of disk space.\nTRSYSERROR,TRMAIL,128,28\n",
            run.out);
}

}  // namespace
}  // namespace mailtool
