// These tests fill the disk: each tool runs on a drive D that is a tiny tmpfs,
// filled up beforehand so that the disk runs out at the step under test. Every
// run must say so (the text, then status 128) and leave every file that was
// there before with all its bytes; the run's own work files must not stay
// behind in the home directory.
//
// TRFILTER's two full-disk paths (during the filtering and at the final
// flush) are shown by TrfilterDiskFullTest in filter/filter_map_test.cc.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "testkit/test_messages.h"
#include "testkit/testkit.h"

namespace reliability {
namespace {

using testkit::descriptor;
using testkit::joined_line;
using testkit::line_count;
using testkit::message;
using testkit::run_tool;

using Files =
    std::vector<std::pair<std::string, std::string>>;  // host path below the drive -> bytes

const std::string kBodyLine = std::string(58, 'x') + "\r\n";

std::string repeat(const std::string& line, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += line;
  return out;
}

// Returns `count` messages of one topic, numbered from 1 up (or down to 1).
std::string messages(const std::string& conference_topic, int count, int body_lines,
                     bool descending = false) {
  std::string out;
  for (int i = 0; i < count; ++i) {
    std::uint32_t number = static_cast<std::uint32_t>(descending ? count - i : i + 1);
    out += message(conference_topic, number, repeat(kBodyLine, body_lines));
  }
  return out;
}

struct DiskCase {
  const char* title;
  const char* program;
  std::vector<std::string> args;
  Files c_files;              // on drive C (a roomy disk)
  Files d_files;              // on drive D (the tiny one); the home is D:\CORVANE
  std::uintmax_t leave_free;  // bytes left free on D when the run starts
  std::string out;
  std::set<std::string> may_leave;  // new files the run may leave in the home, below d/
  Files d_after;                    // files on D written whole before the disk filled
  std::vector<std::pair<std::string, std::size_t>>
      d_sizes;  // and their sizes, where bytes would say no more
};

void PrintTo(const DiskCase& c, std::ostream* os) { *os << c.title; }

// TRUPDATE and TRINDEX in list mode keep this lock file in the home, as every
// run of theirs does.
const std::set<std::string> kLock = {"d/CORVANE/TRLOCK.LCK"};

class FullDiskTest : public ::testing::TestWithParam<DiskCase> {
 protected:
  testkit::ScratchWorld world_{"CD"};
  std::optional<testkit::SmallDisk> disk_;
};

TEST_P(FullDiskTest, SaysSoAndKeepsEveryByteThatWasThere) {
  const DiskCase& c = GetParam();
  disk_.emplace(world_.host('D'), "1m");
  if (!disk_->mounted()) GTEST_SKIP() << "cannot mount a tmpfs here (needs root)";
  for (const auto& [path, bytes] : c.c_files)
    testkit::ScratchWorld::write(world_.host('C', path), bytes);
  for (const auto& [path, bytes] : c.d_files)
    testkit::ScratchWorld::write(world_.host('D', path), bytes);
  disk_->leave_free(c.leave_free);
  testkit::FileTree before = testkit::snapshot_files(world_.root());

  platform::HostRun run = run_tool(c.program, c.args, "D:\\CORVANE");

  EXPECT_EQ(0, run.exit_code) << run.err;
  EXPECT_EQ(c.out, run.out) << run.err;
  EXPECT_TRUE(testkit::kept_every_byte(before, world_.root()));
  for (const auto& [path, bytes] : c.d_after) {
    EXPECT_TRUE(testkit::same_bytes(bytes, testkit::ScratchWorld::read(world_.host('D', path))))
        << path;
  }
  for (const auto& [path, size] : c.d_sizes) {
    EXPECT_EQ(size, testkit::ScratchWorld::read(world_.host('D', path)).size()) << path;
  }
  // No journal, work file or half-written copy is left in the home.
  std::set<std::string> home_before;
  std::set<std::string> home_after;
  for (const auto& [path, bytes] : before) {
    if (path.rfind("d/CORVANE/", 0) == 0) home_before.insert(path);
  }
  for (const auto& [path, bytes] : testkit::snapshot_files(world_.root())) {
    if (path.rfind("d/CORVANE/", 0) == 0 && !c.may_leave.contains(path)) home_after.insert(path);
  }
  EXPECT_EQ(home_before, home_after);
}

// TRUPDATE files the capture C:\CAP.QVF, whose index C:\CAP.QVX is built
// here, into `topic_path`; JOINED.TXT and NEW_MESS.LOG lie on D.
DiskCase update_case(const char* title, const std::string& topic_path, char mode, int count,
                     int body_lines, int other_topics, std::uintmax_t leave_free,
                     const std::string& second) {
  std::string conference = mode == 0 ? "new" : "c";
  std::string topic = mode == 0 ? "topic" : "t";
  std::string capture;
  std::string index;
  for (int i = 0; i < count; ++i) {
    std::string m = message(conference + "/" + topic, static_cast<std::uint32_t>(100 + i),
                            repeat(kBodyLine, body_lines));
    index += descriptor(topic_path, conference, topic, static_cast<std::uint32_t>(100 + i),
                        static_cast<std::int32_t>(capture.size()), line_count(m));
    capture += m;
  }
  std::string joined;
  for (int i = 0; i < other_topics; ++i) {
    std::string n = std::to_string(1000 + i);
    joined += joined_line("conf" + n + "/topic" + n, 'e',
                          "D:\\CORVANE\\CONF" + n + "\\TOPIC" + n + ".TXT");
  }
  Files home = {{"CORVANE/NEW_MESS.LOG", "c/t                             000001 N\r\n"}};
  if (mode != 0) {
    joined += joined_line("c/t", mode, topic_path);
  }
  home.push_back({"CORVANE/JOINED.TXT", joined});
  Files roomy = {{"CAP.QVF", capture}, {"CAP.QVX", index}};
  if (mode != 0) {
    // The topic file holds an earlier message, on the drive its path names.
    std::string relative = topic_path.substr(3);
    for (char& ch : relative) ch = ch == '\\' ? '/' : ch;
    (topic_path[0] == 'D' ? home : roomy).push_back({relative, message("c/t", 1)});
  }
  return DiskCase{title,
                  "trupdate",
                  {"TRUPDATE", "C:\\CAP.QVF"},
                  roomy,
                  home,
                  leave_free,
                  "Update: " + topic_path +
                      "\nERROR: Out of disk space.\nTRSYSERROR,TRUPDATE,128," + second + "\n",
                  kLock,
                  {},
                  {}};
}

const std::string kTopicOnD = "D:\\CORVANE\\C\\T.TXT";

// With no room at all, the run's journal takes no line, and the run stops
// before it changes anything.
DiskCase no_room_at_all() {
  DiskCase c = update_case("TrupdateOnADiskWithNoRoom", kTopicOnD, 'e', 1, 1, 0, 0, "28");
  c.out = "ERROR: Out of disk space.\nTRSYSERROR,TRUPDATE,128,28\n";
  return c;
}
const std::string kIndexed = "ERROR: Out of disk space.\nTRSYSERROR,TRINDEX,128,28\n";

INSTANTIATE_TEST_SUITE_P(
    Tools, FullDiskTest,
    ::testing::Values(
        // One message is far larger than the room left, so the appended topic
        // file is cut back to what it held.
        update_case("TrupdateAppendingToATopicFile", kTopicOnD, 'e', 1, 6000, 0, 48 << 10, "28"),
        // A topic in rewrite mode gets a work file; the topic file stays.
        update_case("TrupdateRewritingATopicFile", kTopicOnD, 'o', 1, 6000, 0, 48 << 10, "28"),
        // The topic file lies on the roomy drive, so the log fills D.
        update_case("TrupdateAppendingToTheLog", "C:\\TOPICS\\T.TXT", 'e', 4000, 1, 0, 16 << 10,
                    "28"),
        // A new topic makes JOINED.TXT be written again, and the new list
        // does not fit.
        update_case("TrupdateWritingJoinedTxt", "D:\\CORVANE\\NEW\\TOPIC.TXT", 0, 1, 1, 900,
                    24 << 10, "0"),
        no_room_at_all(),
        DiskCase{"TrindexDirectModeIndex",
                 "trindex",
                 {"TRINDEX", "-D:\\CAP.QVF"},
                 {},
                 {{"CAP.QVF", messages("c/t", 3000, 0)},
                  {"CORVANE/JOINED.TXT", joined_line("c/t", 'e', kTopicOnD)}},
                 16 << 10,
                 "Index: D:\\CAP.QVF\n" + kIndexed,
                 {},
                 {},
                 {}},
        DiskCase{"TrindexListModeIndex",
                 "trindex",
                 {"TRINDEX"},
                 {},
                 {{"CORVANE/C/T.TXT", messages("c/t", 3000, 0)},
                  {"CORVANE/JOINED.TXT", joined_line("c/t", 'e', kTopicOnD)}},
                 16 << 10,
                 "Index: D:\\CORVANE\\C\\T.TXT\n" + kIndexed,
                 {"d/CORVANE/C/T.QVX", "d/CORVANE/TRLOCK.LCK"},
                 {},
                 {}},
        // The index fits (all 300 entries), but the topic file's rewrite in
        // number order does not.
        DiskCase{"TrindexRewriteOfATopicFile",
                 "trindex",
                 {"TRINDEX", "C:\\SELECT.TXT", "C:\\MISSING.TXT"},
                 {{"SELECT.TXT", "c/t\r\n"}},
                 {{"CORVANE/C/T.TXT", messages("c/t", 300, 16, true)},
                  {"CORVANE/JOINED.TXT", joined_line("c/t", 'e', kTopicOnD)}},
                 48 << 10,
                 "Index: D:\\CORVANE\\C\\T.TXT\n" + kIndexed,
                 {"d/CORVANE/C/T.QVX", "d/CORVANE/TRLOCK.LCK"},
                 {},
                 {{"CORVANE/C/T.QVX", 300 * 34}}},
        // The statuses are shown in filter/. This case shows what stays on the
        // disk: the first rule's copy is whole, and the sources and lists are
        // untouched.
        DiskCase{"TrfilterWhileFiltering",
                 "trfilter",
                 {"TRFILTER"},
                 {},
                 {{"CORVANE/TRTOOLS/TRFILTER.TRD",
                   "D:\\SMALL.TXT d D:\\L.DEL\r\nD:\\CAP.TXT d D:\\L.DEL\r\n"},
                  {"L.DEL", "never\r\n"},
                  {"SMALL.TXT", "kept\r\n"},
                  {"CAP.TXT", repeat(kBodyLine, 2000)}},
                 16 << 10,
                 "Cleaning: D:\\SMALL.TXT\nCleaning: D:\\CAP.TXT\nERROR: Out of disk "
                 "space.\nTRSYSERROR,TRFILTER,128,28\n",
                 {},
                 {{"SMALL.QVF", "kept\r\n"}},
                 {}},
        DiskCase{"TrmailFullModeIndex",
                 "trmail",
                 {"TRMAIL", "-D:\\NEWMAIL.QVF"},
                 {},
                 {{"NEWMAIL.QVF",
                   [] {
                     std::string mail;
                     for (int n = 1; n <= 2000; ++n) {
                       mail += "From: alice@host.org\r\nMessage-Id: <m." + std::to_string(n) +
                               "@host.org>\r\nSubject: s\r\ntext\r\n";
                     }
                     return mail;
                   }()},
                  {"CORVANE/JOINED.TXT", joined_line("c/t", 'e', kTopicOnD)}},
                 16 << 10,
                 "Index: D:\\NEWMAIL.QVF\nERROR: Out of disk space.\nTRSYSERROR,TRMAIL,128,28\n",
                 {},
                 {},
                 {}}),
    [](const ::testing::TestParamInfo<DiskCase>& info) { return std::string(info.param.title); });

}  // namespace
}  // namespace reliability

namespace reliability {
namespace {

// The check of a topic file that grew since its last check runs on a full
// disk: the old tail's backup does not fit, or the new tail (its bare LFs now
// CR LF) does not fit where the old one was. Either way the run says so, ends
// with 128, and the topic file keeps every byte; no backup or journal is
// left.
TEST(FullDiskCheckTest, ATailRewriteThatDoesNotFitLeavesTheTopicFileAsItWas) {
  struct Case {
    const char* title;
    std::string old_text;
    std::string appended;
    std::string report;  // after the "Index:" line
  };
  const Case cases[] = {
      {"the backup", messages("c/t", 300, 16), message("c/t", 2, "again\r\n"), "Duplicate[1]: 2\n"},
      {"the new tail", messages("c/t", 3, 1), message("c/t", 4, repeat("x\n", 20000)), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    testkit::ScratchWorld world("CD");
    testkit::SmallDisk disk(world.host('D'), "1m");
    if (!disk.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here (needs root)";
    testkit::ScratchWorld::write(world.host('C', "SELECT.TXT"), "c/t\r\n");
    testkit::ScratchWorld::write(world.host('D', "CORVANE/JOINED.TXT"),
                                 joined_line("c/t", 'e', kTopicOnD));
    const std::string topic = world.host('D', "CORVANE/C/T.TXT");
    testkit::ScratchWorld::write(topic, c.old_text);
    const std::vector<std::string> args = {"TRINDEX", "C:\\SELECT.TXT", "C:\\MISSING.TXT"};
    ASSERT_EQ(run_tool("trindex", args, "D:\\CORVANE").exit_code, 0);
    testkit::ScratchWorld::write(topic, c.old_text + c.appended);
    disk.leave_free(48 << 10);
    testkit::FileTree before = testkit::snapshot_files(world.root());

    platform::HostRun run = run_tool("trindex", args, "D:\\CORVANE");
    EXPECT_EQ(run.out, "Index: D:\\CORVANE\\C\\T.TXT\n" + c.report +
                           "ERROR: Out of disk space.\nTRSYSERROR,TRINDEX,128,28\n");
    EXPECT_TRUE(testkit::kept_every_byte(
        before, world.root(), {"c/MISSING.TXT", "d/CORVANE/C/T.QVX", "d/CORVANE/TRINDEX.QVS"}));
    EXPECT_TRUE(testkit::same_bytes(c.old_text + c.appended, testkit::ScratchWorld::read(topic)));
    for (const char* gone : {"CORVANE/C/T.QVO", "CORVANE/TRINDEX.QVJ", "CORVANE/TRINDEX.QVN"}) {
      EXPECT_FALSE(testkit::ScratchWorld::exists(world.host('D', gone))) << gone;
    }
  }
}

}  // namespace
}  // namespace reliability
