// These tests feed the tools bad input: binary garbage and NUL bytes as
// captures, lines of a megabyte, malformed JOINED.TXT lines, descriptors that
// point past the end of their capture, a directory where a file belongs, and a
// TRDIR that names a missing folder. Each run must end with a clear error or a
// sensible result, never a crash, and every file that was there before keeps
// its bytes unless the run rightly rewrites it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "testkit/test_messages.h"
#include "testkit/testkit.h"

namespace reliability {
namespace {

using testkit::descriptor;
using testkit::garbage;
using testkit::joined_line;
using testkit::kSeparator;
using testkit::line_count;
using testkit::message;
using testkit::put_le;
using testkit::run_tool;

using Files = std::vector<std::pair<std::string, std::string>>;  // host path below drive C -> bytes

const std::string kHome = "C:\\CORVANE";
const std::string kTopicPath = "C:\\CORVANE\\C\\T.TXT";
const std::string kTopicHost = "CORVANE/C/T.TXT";
const std::string kInvalidFileText =
    "ERROR: Invalid message file format.\n"
    "Not a valid VEQ message file!  The first line *MUST* be the first line of\n"
    "a VEQ message header:\n\n==========================\n\nor:\n\n==========\n\n";
const std::string kMegabyte(1 << 20, 'x');

// Describes a run of one tool over the files of drive C.
struct ToolCase {
  const char* title;
  const char* program;
  std::vector<std::string> args;
  std::string home;                 // TRDIR
  Files files;                      // before the run
  std::string out;                  // standard output, exactly
  Files outputs;                    // files the run writes, with their bytes afterwards
  std::vector<std::string> absent;  // files (or folders) that must not be there afterwards
};

void PrintTo(const ToolCase& c, std::ostream* os) { *os << c.title; }

class ToolCaseTest : public ::testing::TestWithParam<ToolCase> {};

TEST_P(ToolCaseTest, ClearResultAndNothingLost) {
  const ToolCase& c = GetParam();
  testkit::ScratchWorld world;
  for (const auto& [path, bytes] : c.files)
    testkit::ScratchWorld::write(world.host('C', path), bytes);
  testkit::FileTree before = testkit::snapshot_files(world.root());

  platform::HostRun run = run_tool(c.program, c.args, c.home);

  EXPECT_EQ(0, run.exit_code) << run.err;
  EXPECT_TRUE(testkit::same_bytes(c.out, run.out)) << run.err;
  std::vector<std::string> written;
  for (const auto& [path, bytes] : c.outputs) {
    written.push_back("c/" + path);
    ASSERT_TRUE(testkit::ScratchWorld::exists(world.host('C', path))) << path;
    EXPECT_TRUE(testkit::same_bytes(bytes, testkit::ScratchWorld::read(world.host('C', path))))
        << path;
  }
  for (const auto& path : c.absent)
    EXPECT_FALSE(testkit::ScratchWorld::exists(world.host('C', path))) << path;
  EXPECT_TRUE(testkit::kept_every_byte(before, world.root(), written));
}

std::string name_of(const ::testing::TestParamInfo<ToolCase>& info) { return info.param.title; }

// --- Garbage, NUL bytes and megabyte lines as captures -----------------

const std::string kGarbage = garbage(20000);
const std::string kNeverList = "no line holds this\r\n";

INSTANTIATE_TEST_SUITE_P(
    Captures, ToolCaseTest,
    ::testing::Values(
        ToolCase{"TrindexGarbageIsNoMessageFile",
                 "trindex",
                 {"TRINDEX", "-C:\\CAP.QVF"},
                 kHome,
                 {{"CAP.QVF", kGarbage}},
                 "Index: C:\\CAP.QVF\n" + kInvalidFileText,
                 {{"CAP.QVX", ""}},
                 {}},
        // A header with no rule line after it makes the message incomplete.
        // Read as text, the file ends at the garbage's first Ctrl-Z, and the
        // run says so.
        ToolCase{
            "TrindexGarbageAfterAHeaderIsNoMessage",
            "trindex",
            {"TRINDEX", "-C:\\CAP.QVF"},
            kHome,
            {{"CAP.QVF", kSeparator + "c/t #1, from alice, 10 chars,\r\n" + kGarbage}},
            "Index: C:\\CAP.QVF\nERROR: Text after an end-of-file mark not indexed: C:\\CAP.QVF.\n",
            {{"CAP.QVX", ""}},
            {}},
        ToolCase{"TrmailGarbageHasNoSenderLine",
                 "trmail",
                 {"TRMAIL", "-C:\\MAIL.QVF"},
                 kHome,
                 {{"MAIL.QVF", kGarbage}},
                 "TRSYSERROR,TRMAIL,32,-1\n",
                 {},
                 {"MAIL.QVX"}},
        ToolCase{"TrmailGarbageAfterASenderLineHasNoIdentifier",
                 "trmail",
                 {"TRMAIL", "C:\\MAIL.QVF"},
                 kHome,
                 {{"MAIL.QVF", "From: alice@host.org\r\n" + kGarbage}},
                 "Index: C:\\MAIL.QVF\nTRSYSERROR,TRMAIL,34,-3\n",
                 {},
                 {}},
        // Nothing matches, so the copy is the source, NUL bytes and all.
        ToolCase{"TrfilterCopiesGarbageByteForByte",
                 "trfilter",
                 {"TRFILTER"},
                 kHome,
                 {{"CORVANE/TRTOOLS/TRFILTER.TRD", "C:\\G.TXT d C:\\L.DEL\r\n"},
                  {"L.DEL", kNeverList},
                  {"G.TXT", kGarbage}},
                 "Cleaning: C:\\G.TXT\n",
                 {{"G.QVF", kGarbage}},
                 {}},
        ToolCase{"TrfilterDropsGarbageBeforeTheFirstSeparator",
                 "trfilter",
                 {"TRFILTER"},
                 kHome,
                 {{"CORVANE/TRTOOLS/TRFILTER.TRD", "C:\\NEWMESS.TXT d C:\\L.DEL\r\n"},
                  {"L.DEL", kNeverList},
                  {"NEWMESS.TXT", kGarbage + "\r\n" + message("c/t", 1)}},
                 "Cleaning: C:\\NEWMESS.TXT\n",
                 {{"NEWMESS.QVF", message("c/t", 1)}},
                 {}},
        // A pattern is found behind a NUL byte, and a kept line keeps its NUL.
        ToolCase{"TrfilterJudgesAndKeepsLinesWithNulBytes",
                 "trfilter",
                 {"TRFILTER"},
                 kHome,
                 {{"CORVANE/TRTOOLS/TRFILTER.TRD", "C:\\N.TXT d C:\\L.DEL\r\n"},
                  {"L.DEL", "gone\r\n"},
                  {"N.TXT", std::string("keep\0me\r\na\0gone\r\n\0\0\0\r\n", 22)}},
                 "Cleaning: C:\\N.TXT\n",
                 {{"N.QVF", std::string("keep\0me\r\n\0\0\0\r\n", 14)}},
                 {}},
        ToolCase{"TrfilterCopiesAMegabyteLineInChunks",
                 "trfilter",
                 {"TRFILTER"},
                 kHome,
                 {{"CORVANE/TRTOOLS/TRFILTER.TRD", "C:\\M.TXT d C:\\L.DEL\r\n"},
                  {"L.DEL", kNeverList},
                  {"M.TXT", kMegabyte + "\r\nshort\r\n"}},
                 "Cleaning: C:\\M.TXT\n",
                 {{"M.QVF", kMegabyte + "\r\nshort\r\n"}},
                 {}}),
    name_of);

std::uint32_t le(const std::string& bytes, std::size_t at, int size) {
  std::uint32_t v = 0;
  for (int i = size - 1; i >= 0; --i)
    v = (v << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
  return v;
}

// A conference capture with NUL bytes and a megabyte line goes the whole
// way: it is indexed in direct mode, filed, and indexed in list mode.
TEST(BadCaptureRoadTest, NulBytesAndAMegabyteLineReachTheTopicFile) {
  testkit::ScratchWorld world;
  testkit::ScratchWorld::make_dirs(world.host('C', "CORVANE"));
  const std::string body = std::string("nul\0inside\r\n", 12) + kMegabyte + "\r\nafter\r\n";
  const std::string first = message("c/t", 1, body);
  const std::string second = message("c/t", 2);
  testkit::ScratchWorld::write(world.host('C', "CAP.QVF"), first + second);

  platform::HostRun index = run_tool("trindex", {"TRINDEX", "-C:\\CAP.QVF"}, kHome);
  EXPECT_EQ("Index: C:\\CAP.QVF\n", index.out) << index.err;
  std::string descriptors = testkit::ScratchWorld::read(world.host('C', "CAP.QVX"));
  ASSERT_EQ(264u, descriptors.size());
  EXPECT_EQ(first.size(),
            le(descriptors, 132 + 126, 4));  // the second message starts after the first

  platform::HostRun update = run_tool("trupdate", {"TRUPDATE", "C:\\CAP.QVF"}, kHome);
  EXPECT_EQ("Update: " + kTopicPath + "\n", update.out) << update.err;
  // The long line is split once after 78 characters; the rest stays whole.
  const std::string filed = message("c/t", 1,
                                    std::string("nul\0inside\r\n", 12) + kMegabyte.substr(0, 78) +
                                        "\r\n" + kMegabyte.substr(78) + "\r\nafter\r\n") +
                            second;
  EXPECT_TRUE(testkit::same_bytes(filed, testkit::ScratchWorld::read(world.host('C', kTopicHost))));

  platform::HostRun list = run_tool("trindex", {"TRINDEX"}, kHome);
  EXPECT_EQ("Index: " + kTopicPath + "\n", list.out) << list.err;
  std::string entries = testkit::ScratchWorld::read(world.host('C', "CORVANE/C/T.QVX"));
  ASSERT_EQ(68u, entries.size());
  EXPECT_EQ(1u, le(entries, 16, 4));
  EXPECT_EQ(2u, le(entries, 34 + 16, 4));
  EXPECT_EQ(filed.size() - second.size(), le(entries, 34 + 24, 4));
}

// TRMAIL reads a megabyte line, and NUL bytes, as parts of one message.
TEST(BadCaptureRoadTest, TrmailTakesLongLinesAndNulBytesWhole) {
  testkit::ScratchWorld world;
  const std::string first = "From: alice@host.org\r\nMessage-Id: <m.7@host.org>\r\nSubject: s\r\n" +
                            kMegabyte + std::string("\r\nnul\0byte\r\n", 12);
  const std::string second =
      "From: bob@host.org\r\nMessage-Id: <m.8@host.org>\r\nSubject: t\r\nx\r\n";
  testkit::ScratchWorld::write(world.host('C', "MAIL.QVF"), first + second);
  platform::HostRun run = run_tool("trmail", {"TRMAIL", "C:\\MAIL.QVF"}, kHome);
  EXPECT_EQ("Index: C:\\MAIL.QVF\n", run.out) << run.err;
  std::string entries = testkit::ScratchWorld::read(world.host('C', "MAIL.QVX"));
  ASSERT_EQ(68u, entries.size());
  EXPECT_EQ(7u, le(entries, 16, 4));
  EXPECT_EQ(first.size(), le(entries, 28, 4));  // length
  // TRUPDATE counts the megabyte and its line feed as 1026 lines of at most
  // 1023 characters each.
  EXPECT_EQ(3u + 1026u + 1u, le(entries, 32, 2));
  EXPECT_EQ(8u, le(entries, 34 + 16, 4));
  EXPECT_EQ(first.size(), le(entries, 34 + 24, 4));  // offset of the second
}

// --- Malformed JOINED.TXT lines ----------------------------------------

const std::string kMalformedLines = std::string("no fields at all\r\n") + "c/t\r\n" +
                                    std::string(300, 'j') + "\r\n" +
                                    std::string("\x01\x02\0\x03 \xff\r\n", 8);

std::string lines_of_x(int count) {
  std::string body;
  for (int i = 0; i < count; ++i) body += "x\r\n";
  return body;
}

INSTANTIATE_TEST_SUITE_P(
    TopicFiles, ToolCaseTest,
    ::testing::Values(
        // A line without a path ends the list, and the run says so; the topics
        // after it are left as they are.
        ToolCase{
            "TrindexListEndsAtAnUnreadableJoinedLine",
            "trindex",
            {"TRINDEX"},
            kHome,
            {{"CORVANE/JOINED.TXT", "\r\n" + joined_line("c/t", 'e', kTopicPath) + kMalformedLines +
                                        joined_line("d/u", 'e', "C:\\CORVANE\\D\\U.TXT")},
             {kTopicHost, message("c/t", 1)},
             {"CORVANE/D/U.TXT", message("d/u", 1)}},
            "Index: " + kTopicPath +
                "\nERROR: Invalid JOINED record, the topics after it are not indexed: "
                "no fields at all.\n",
            {},
            {"CORVANE/D/U.QVX"}},
        // Filed garbage holds a Ctrl-Z, and later messages follow it. Read as
        // text, the file ends there, so the consistency pass must not rewrite
        // it without them.
        ToolCase{"TrindexKeepsATopicFileWithTextAfterCtrlZ",
                 "trindex",
                 {"TRINDEX", "C:\\SELECT.TXT", "C:\\MISSING.TXT"},
                 kHome,
                 {{"CORVANE/JOINED.TXT", joined_line("c/t", 'e', kTopicPath)},
                  {"SELECT.TXT", "c/t\r\n"},
                  {kTopicHost,
                   message("c/t", 1, kGarbage + "\r\n") + message("c/t", 3) + message("c/t", 2)}},
                 "Index: " + kTopicPath +
                     "\nERROR: Text after an end-of-file mark not indexed: " + kTopicPath + ".\n",
                 {{"MISSING.TXT", ""}},
                 {"CORVANE/C/T.QVT"}},
        // 65536 lines do not fit a descriptor's count, so the message is named
        // and left out rather than filed in part.
        ToolCase{
            "TrindexLeavesOutAMessageTooLongForItsCount",
            "trindex",
            {"TRINDEX", "-C:\\CAP.QVF"},
            kHome,
            {{"CAP.QVF", message("c/t", 1, lines_of_x(65533)) + message("c/t", 2)}},
            "Index: C:\\CAP.QVF\nERROR: Message too long for its index, not indexed: c/t #1.\n",
            {{"CAP.QVX",
              [] {
                std::string d = descriptor(
                    kTopicPath, "c", "t", 2,
                    static_cast<std::int32_t>(message("c/t", 1, lines_of_x(65533)).size()),
                    line_count(message("c/t", 2)));
                put_le(d, 118, 10, 4);
                return d;
              }()}},
            {}}),
    name_of);

// The updater keeps every line it cannot read and adds its own.
TEST(MalformedJoinedTest, TrupdateKeepsTheLinesItCannotRead) {
  testkit::ScratchWorld world;
  const std::string known = joined_line("c/t", 'e', kTopicPath);
  testkit::ScratchWorld::write(world.host('C', "CORVANE/JOINED.TXT"), kMalformedLines + known);
  const std::string m1 = message("c/t", 1);
  const std::string m2 = message("n/t", 2);
  const std::string new_path = "C:\\CORVANE\\N\\T.TXT";
  testkit::ScratchWorld::write(world.host('C', "CAP.QVF"), m1 + m2);
  testkit::ScratchWorld::write(
      world.host('C', "CAP.QVX"),
      descriptor(kTopicPath, "c", "t", 1, 0, line_count(m1)) +
          descriptor(new_path, "n", "t", 2, static_cast<std::int32_t>(m1.size()), line_count(m2)));
  platform::HostRun run = run_tool("trupdate", {"TRUPDATE", "C:\\CAP.QVF"}, kHome);
  EXPECT_EQ("Update: " + kTopicPath + "\nUpdate: " + new_path + "\n", run.out) << run.err;
  EXPECT_TRUE(testkit::same_bytes(m1, testkit::ScratchWorld::read(world.host('C', kTopicHost))));
  EXPECT_TRUE(
      testkit::same_bytes(m2, testkit::ScratchWorld::read(world.host('C', "CORVANE/N/T.TXT"))));

  auto lines_of = [](const std::string& text) {
    std::multiset<std::string> lines;
    for (std::size_t from = 0, end; (end = text.find("\r\n", from)) != std::string::npos;
         from = end + 2) {
      lines.insert(text.substr(from, end - from));
    }
    return lines;
  };
  std::multiset<std::string> expected = lines_of(kMalformedLines + known);
  expected.insert(
      joined_line("n/t", 'e', new_path).substr(0, joined_line("n/t", 'e', new_path).size() - 2));
  EXPECT_EQ(expected, lines_of(testkit::ScratchWorld::read(world.host('C', "CORVANE/JOINED.TXT"))));
}

// A line that holds the topic's path but cannot be read does not take the
// topic's messages: the topic gets one line of its own.
TEST(MalformedJoinedTest, TrupdateAddsOneLineBesideAnUnreadableOneWithThePath) {
  testkit::ScratchWorld world;
  const std::string unreadable = "broken " + kTopicPath + "\r\n";  // no '/' before the path
  testkit::ScratchWorld::write(world.host('C', "CORVANE/JOINED.TXT"), unreadable);
  const std::string m1 = message("c/t", 1);
  const std::string m2 = message("c/t", 2);
  testkit::ScratchWorld::write(world.host('C', "CAP.QVF"), m1 + m2);
  testkit::ScratchWorld::write(
      world.host('C', "CAP.QVX"),
      descriptor(kTopicPath, "c", "t", 1, 0, line_count(m1)) +
          descriptor(kTopicPath, "c", "t", 2, static_cast<std::int32_t>(m1.size()),
                     line_count(m2)));
  platform::HostRun run = run_tool("trupdate", {"TRUPDATE", "C:\\CAP.QVF"}, kHome);
  EXPECT_EQ("Update: " + kTopicPath + "\n", run.out) << run.err;
  EXPECT_TRUE(
      testkit::same_bytes(m1 + m2, testkit::ScratchWorld::read(world.host('C', kTopicHost))));
  EXPECT_TRUE(
      testkit::same_bytes(unreadable + joined_line("c/t", 'e', kTopicPath),
                          testkit::ScratchWorld::read(world.host('C', "CORVANE/JOINED.TXT"))));
}

// --- Descriptors that point past the end of their capture ---------------

const std::string kFiled = message("c/t", 1, "filed before\r\n");
const std::string kCaptured = message("c/t", 5);
const std::string kJoined = joined_line("c/t", 'e', kTopicPath);
const std::string kLog = "c/t                             000001 N\n";

ToolCase past_end(const char* title, const std::string& index, const std::string& status) {
  return ToolCase{title,
                  "trupdate",
                  {"TRUPDATE", "C:\\CAP.QVF"},
                  kHome,
                  {{"CAP.QVF", kCaptured},
                   {"CAP.QVX", index},
                   {"CORVANE/JOINED.TXT", kJoined},
                   {"CORVANE/NEW_MESS.LOG", kLog},
                   {kTopicHost, kFiled}},
                  "Update: " + kTopicPath + "\n" + status,
                  {},
                  {"CORVANE/TRUPDATE.QVJ"}};
}

const std::int32_t kCaptureSize = static_cast<std::int32_t>(kCaptured.size());
const std::string kGood = descriptor(kTopicPath, "c", "t", 5, 0, line_count(kCaptured));

INSTANTIATE_TEST_SUITE_P(
    DescriptorsPastTheEnd, ToolCaseTest,
    ::testing::Values(past_end("OffsetPastTheEnd",
                               descriptor(kTopicPath, "c", "t", 5, kCaptureSize + 100, 4),
                               "TRSYSERROR,TRUPDATE,27,0\n"),
                      past_end("OffsetAtTheEnd",
                               descriptor(kTopicPath, "c", "t", 5, kCaptureSize, 4),
                               "TRSYSERROR,TRUPDATE,27,0\n"),
                      past_end("LinesPastTheEnd", descriptor(kTopicPath, "c", "t", 5, 0, 500),
                               "TRSYSERROR,TRUPDATE,27,0\n"),
                      past_end("NegativeOffset", descriptor(kTopicPath, "c", "t", 5, -132, 4),
                               "TRSYSERROR,TRUPDATE,27,22\n"),
                      // The good message before it is not filed either: the run is undone.
                      past_end("GoodThenPastTheEnd",
                               kGood + descriptor(kTopicPath, "c", "t", 6, kCaptureSize + 1, 4),
                               "TRSYSERROR,TRUPDATE,27,0\n")),
    name_of);

// --- A directory where a file belongs ------------------------------------

INSTANTIATE_TEST_SUITE_P(
    Directories, ToolCaseTest,
    ::testing::Values(
        ToolCase{"TrfilterSourceIsADirectory",
                 "trfilter",
                 {"TRFILTER"},
                 kHome,
                 {{"CORVANE/TRTOOLS/TRFILTER.TRD",
                   "C:\\CORVANE\\TRNEW\\NEWMESS.TXT d C:\\L.DEL\r\nC:\\B.TXT d C:\\L.DEL\r\n"},
                  {"CORVANE/TRNEW/NEWMESS.TXT/INSIDE.TXT", "x\r\n"},
                  {"L.DEL", kNeverList},
                  {"B.TXT", "b\r\n"}},
                 "ERROR: Could not open: C:\\CORVANE\\TRNEW\\NEWMESS.TXT.\nCleaning: C:\\B.TXT\n",
                 {{"B.QVF", "b\r\n"}},
                 {"CORVANE/TRNEW/NEWMESS.QVF"}},
        ToolCase{"TrfilterListIsADirectory",
                 "trfilter",
                 {"TRFILTER"},
                 kHome,
                 {{"CORVANE/TRTOOLS/TRFILTER.TRD", "C:\\B.TXT d C:\\LISTS\r\n"},
                  {"LISTS/INSIDE.TXT", "x\r\n"},
                  {"B.TXT", "b\r\n"}},
                 "TRSYSERROR,TRFILTER,3,13\n",
                 {},
                 {"B.QVF"}}),
    name_of);

// --- TRDIR naming a folder that is not there ------------------------------

const std::string kNoHome = "C:\\NOSUCH";
const std::string kMail =
    "From: alice@host.org\r\nMessage-Id: <m.7@host.org>\r\nSubject: s\r\nx\r\n";

ToolCase without_home(const char* title, const char* program, std::vector<std::string> args,
                      const std::string& out, Files outputs = {}) {
  return ToolCase{title,
                  program,
                  std::move(args),
                  kNoHome,
                  {{"CAP.QVF", kCaptured},
                   {"CAP.QVX", kGood},
                   {"MAIL.QVF", kMail},
                   {"CORVANE/TRTOOLS/TRFILTER.TRD", "C:\\CAP.QVF d C:\\L.DEL\r\n"},
                   {"L.DEL", kNeverList}},
                  out,
                  std::move(outputs),
                  {"NOSUCH"}};
}

INSTANTIATE_TEST_SUITE_P(
    MissingHome, ToolCaseTest,
    ::testing::Values(
        without_home("Trfilter", "trfilter", {"TRFILTER"}, "TRSYSERROR,TRFILTER,1,2\n"),
        without_home("TrindexListMode", "trindex", {"TRINDEX"}, "TRSYSERROR,TRINDEX,12,2\n"),
        // Its descriptors name topic files under another home.
        without_home("Trupdate", "trupdate", {"TRUPDATE", "C:\\CAP.QVF"},
                     "ERROR: Not the topic file of c/t #5: C:\\CORVANE\\C\\T.TXT.\n"
                     "TRSYSERROR,TRUPDATE,20,-1\n"),
        // The two indexers do not need the home: their descriptors
        // name the topic files under it, and TRUPDATE stops there.
        without_home("TrindexDirectMode", "trindex", {"TRINDEX", "-C:\\CAP.QVF"},
                     "Index: C:\\CAP.QVF\n",
                     {{"CAP.QVX",
                       [] {
                         std::string d = descriptor("C:\\NOSUCH\\C\\T.TXT", "c", "t", 5, 0,
                                                    line_count(kCaptured));
                         put_le(d, 118, 10, 4);  // the header's character count
                         return d;
                       }()}}),
        without_home("TrmailFullMode", "trmail", {"TRMAIL", "-C:\\MAIL.QVF"},
                     "Index: C:\\MAIL.QVF\n",
                     {{"MAIL.QVX", descriptor("C:\\NOSUCH\\YOURMAIL\\MAIL.TXT", "yourmail", "mail",
                                              7, 0, line_count(kMail))}}),
        without_home("Trclean", "trclean", {"TRCLEAN"},
                     "ERROR: Could not open: C:\\NOSUCH\\TRNEW.\n")),
    name_of);

// --- Links planted where the tools make their work files ---------------------

// Each tool makes its work files in TRNEW anew: a symbolic link left in a
// work file's place is removed, never written through.
TEST(PlantedLinkTest, WorkFilesAreNeverWrittenThroughALink) {
  struct Case {
    const char* title;
    const char* program;
    std::vector<std::string> args;
    const char* work;  // below C:\CORVANE\TRNEW
  };
  const Case cases[] = {
      {"TRFILTER's filtered copy", "trfilter", {"TRFILTER"}, "CAP.QVF"},
      {"TRINDEX's index of a capture",
       "trindex",
       {"TRINDEX", "-C:\\CORVANE\\TRNEW\\CAP.QVF"},
       "CAP.QVX"},
      {"TRMAIL's index", "trmail", {"TRMAIL", "-C:\\CORVANE\\TRNEW\\MAIL.QVF"}, "MAIL.QVX"},
      {"TRUPDATE's updated-topics list",
       "trupdate",
       {"TRUPDATE", "C:\\CORVANE\\TRNEW\\CAP.QVF"},
       "CAP.QVU"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    testkit::ScratchWorld world;
    auto put = [&](const std::string& path, const std::string& bytes) {
      testkit::ScratchWorld::write(world.host('C', path), bytes);
    };
    put("CORVANE/TRNEW/CAP.TXT", kCaptured);
    put("CORVANE/TRNEW/CAP.QVF", kCaptured);
    put("CORVANE/TRNEW/CAP.QVX", kGood);
    put("CORVANE/TRNEW/MAIL.QVF", kMail);
    put("CORVANE/TRTOOLS/TRFILTER.TRD", "C:\\CORVANE\\TRNEW\\CAP.TXT d C:\\L.DEL\r\n");
    put("L.DEL", kNeverList);
    put("VICTIM.EXE", "a program");
    const std::string work = world.host('C', std::string("CORVANE/TRNEW/") + c.work);
    std::filesystem::remove(work);
    std::filesystem::create_symlink(world.host('C', "VICTIM.EXE"), work);

    platform::HostRun run = run_tool(c.program, c.args, kHome);
    EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
    EXPECT_EQ(testkit::ScratchWorld::read(world.host('C', "VICTIM.EXE")), "a program") << run.out;
    EXPECT_FALSE(std::filesystem::is_symlink(work)) << run.out;
    EXPECT_TRUE(std::filesystem::is_regular_file(work)) << run.out;
  }
}

}  // namespace
}  // namespace reliability
