// The check that starts from what the last check kept is killed (TRKILLAT)
// after each of its changes to the disk in turn: once where it rewrites a topic
// file's tail in place, and once where it rewrites nothing. Whatever the point,
// once the next run (TRUPDATE or TRINDEX) has put the home right, each topic
// file is as it was or as the whole check makes it, and a check run then leaves
// the home as one uninterrupted check does.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testkit/test_messages.h"
#include "testkit/testkit.h"

namespace reliability {
namespace {

using testkit::joined_line;
using testkit::message;

namespace fs = std::filesystem;
using testkit::FileTree;
using testkit::ScratchWorld;

constexpr int kKilled = 128 + 9;
constexpr int kMostChanges = 400;
const std::vector<std::string> kEnv = {"TRDIR=C:\\CORVANE"};
const std::vector<std::string> kTopics = {"AB/CD.TXT", "EF/GH.TXT"};

struct KillCase {
  const char* title;
  std::string appended_ab;  // this evening's messages for each topic
  std::string appended_ef;
  bool rewrites;  // ab/cd's tail is rewritten
};

void PrintTo(const KillCase& c, std::ostream* os) { *os << c.title; }

std::string numbered(const std::string& topic, std::initializer_list<std::uint32_t> numbers,
                     const std::string& body = "body\r\n") {
  std::string text;
  for (std::uint32_t n : numbers) text += message(topic, n, body + std::to_string(n) + "\r\n");
  return text;
}

platform::HostRun check(const std::string& kill_at = "") {
  std::vector<std::string> env = kEnv;
  if (!kill_at.empty()) env.push_back("TRKILLAT=" + kill_at);
  return testkit::run(testkit::bin("trindex"),
                      {"TRINDEX", "C:\\CORVANE\\SELECT.TXT", "C:\\CORVANE\\MISSING.TXT"}, env);
}

class InterruptedCheckTest : public ::testing::TestWithParam<KillCase>,
                             protected testkit::HomeFolderWorld {
 protected:
  // Sets up the home as it is before the evening's check: it was checked last
  // evening (its state and indexes), then the evening's messages were filed.
  void SetUp() override {
    const KillCase& c = GetParam();
    write("JOINED.TXT", joined_line("ab/cd", 'e', "C:\\CORVANE\\AB\\CD.TXT") +
                            joined_line("ef/gh", 'e', "C:\\CORVANE\\EF\\GH.TXT"));
    write("SELECT.TXT", "/\r\n");
    write("AB/CD.TXT", numbered("ab/cd", {1, 2, 3, 4, 5, 6, 7, 8}));
    write("EF/GH.TXT", numbered("ef/gh", {10, 11, 13}));
    write("TRNEW/EMPTY.QVF", "");
    write("TRNEW/EMPTY.QVX", "");
    write("NEW_MESS.LOG", "");
    ASSERT_EQ(check().exit_code, 0);
    ASSERT_TRUE(ScratchWorld::exists(host("TRINDEX.QVS")));
    write("AB/CD.TXT", read("AB/CD.TXT") + c.appended_ab);
    write("EF/GH.TXT", read("EF/GH.TXT") + c.appended_ef);
    write("MISSING.TXT", "");
    before_ = testkit::snapshot_files(host(""));

    platform::HostRun whole = check();
    ASSERT_EQ(whole.exit_code, 0) << whole.out;
    after_ = checked_files();
    ASSERT_EQ(after_.at("AB/CD.TXT") != before_.at("AB/CD.TXT"), c.rewrites);
  }

  void restore() const {
    fs::remove_all(host(""));
    for (const auto& [path, bytes] : before_) write(path, bytes);
  }
  // Returns the topic files, their indexes and the state, and checks that no
  // work file of the check is left beside them.
  FileTree checked_files() const {
    FileTree files;
    for (const auto& [path, bytes] : testkit::snapshot_files(host(""))) {
      std::string ext = fs::path(path).extension().string();
      if (ext == ".QVO" || ext == ".QVT" || ext == ".QVN" || path == "TRINDEX.QVJ") {
        ADD_FAILURE() << path << " left behind";
      }
      if (ext == ".QVX" && path.rfind("TRNEW/", 0) != 0) files[path] = bytes;
    }
    for (const std::string& topic : kTopics) files[topic] = read(topic);
    files["TRINDEX.QVS"] = read("TRINDEX.QVS");
    return files;
  }

  FileTree before_;
  FileTree after_;
};

TEST_P(InterruptedCheckTest, EveryKillLeavesWholeTopicFilesAndTheNextCheckFinishes) {
  int kills = 0, rolled_back = 0, completed = 0;
  for (int n = 1; n <= kMostChanges; ++n) {
    SCOPED_TRACE("killed after change " + std::to_string(n));
    restore();
    platform::HostRun killed = check(std::to_string(n));
    if (killed.exit_code == 0) {
      EXPECT_EQ(checked_files(), after_);
      break;
    }
    ASSERT_EQ(killed.exit_code, kKilled) << killed.out;
    ++kills;
    // The next run, TRUPDATE over an empty capture or TRINDEX without a check,
    // puts the home right first.
    platform::HostRun next =
        n % 2 == 0 ? testkit::run(testkit::bin("trupdate"),
                                  {"TRUPDATE", "C:\\CORVANE\\TRNEW\\EMPTY.QVF"}, kEnv)
                   : testkit::run(testkit::bin("trindex"), {"TRINDEX", "C:\\NONE.TXT"}, kEnv);
    rolled_back += next.out.find("Rolled back an interrupted TRINDEX rewrite.") == 0;
    completed += next.out.find("Completed an interrupted TRINDEX rewrite.") == 0;
    for (const std::string& topic : kTopics) {
      std::string now = read(topic);
      EXPECT_TRUE(now == before_.at(topic) || now == after_.at(topic)) << topic;
    }
    platform::HostRun again = check();
    ASSERT_EQ(again.exit_code, 0) << again.out;
    EXPECT_EQ(checked_files(), after_);
    if (HasFailure()) break;
  }
  RecordProperty("kills", kills);
  RecordProperty("rolled_back", rolled_back);
  RecordProperty("completed", completed);
  EXPECT_GE(kills, 3);
  if (GetParam().rewrites) {
    // The kills fell on both sides of the journal's commit.
    EXPECT_GE(rolled_back, 1);
    EXPECT_GE(completed, 1);
  } else {
    EXPECT_EQ(rolled_back + completed, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Checks, InterruptedCheckTest,
    ::testing::Values(
        // 10 and 9 come out of order and 4 is repeated, so the tail is
        // rewritten from the old 4 on.
        KillCase{"ATailRewrittenInPlace", numbered("ab/cd", {10, 4, 9}, "new text, longer\r\n"),
                 numbered("ef/gh", {14, 15}), true},
        KillCase{"NothingRewritten", numbered("ab/cd", {9, 10, 12}), numbered("ef/gh", {14}),
                 false}),
    [](const ::testing::TestParamInfo<KillCase>& info) { return std::string(info.param.title); });

}  // namespace
}  // namespace reliability
