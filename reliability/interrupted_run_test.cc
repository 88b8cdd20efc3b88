// These tests kill runs part-way: TRUPDATE and TRINDEX's consistency pass are
// stopped (by SIGKILL, through the platform's kill switch TRKILLAT) after each
// of their changes to the disk in turn. Whatever the point, the topic files,
// NEW_MESS.LOG and JOINED.TXT end up as they were or as one whole run makes
// them, never cut short or missing.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "testkit/test_messages.h"
#include "testkit/testkit.h"

namespace {

namespace fs = std::filesystem;
using testkit::same_bytes;
using testkit::ScratchWorld;

const std::vector<std::string> kEnv = {"TRDIR=C:\\CORVANE"};
constexpr int kKilled = 128 + 9;
// This is more changes than any of these runs makes; the loop below ends well
// before, when a run is no longer killed.
constexpr int kMostChanges = 400;

// Returns a long-layout message by joe, dated as the service dates them.
std::string message(const std::string& topic, unsigned number, const std::string& body) {
  return testkit::message(topic, number, body, "joe", "Mon Dec 21 2026");
}

std::string joined_line(const std::string& topic, char letter, const std::string& path) {
  char line[160];
  std::snprintf(line, sizeof line, "%-31s %c %s\r\n", topic.c_str(), letter, path.c_str());
  return line;
}

// Maps every file of the home directory, by relative path, except the
// capture's folder and the index files (derived data that the tools delete
// and rebuild).
using Snapshot = std::map<std::string, std::string>;

Snapshot snapshot(const ScratchWorld& world) {
  Snapshot files;
  const fs::path home = world.host('C', "CORVANE");
  for (const auto& entry : fs::recursive_directory_iterator(home)) {
    if (!entry.is_regular_file()) continue;
    std::string relative = fs::relative(entry.path(), home).generic_string();
    if (relative.rfind("TRNEW/", 0) == 0 || entry.path().extension() == ".QVX" ||
        relative == "TRLOCK.LCK")
      continue;
    files[relative] = ScratchWorld::read(entry.path().string());
  }
  return files;
}

std::string describe(const Snapshot& s) {
  std::string text;
  for (const auto& [path, bytes] : s)
    text += "  " + path + " (" + std::to_string(bytes.size()) + " bytes)\n";
  return text;
}

// The fixture holds a home with an appended topic, a rewritten one (mode o)
// and a log, and a capture that adds to both, brings three new topics, meets
// two topics twice and holds a message of several write blocks.
class InterruptedUpdateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string big;
    for (int i = 0; i < 2500; ++i)
      big += "line " + std::to_string(i) + std::string(60, 'x') + "\r\n";
    capture_ = message("ab/cd", 1, big) + message("ef/gh", 2, "rewritten\r\n") +
               message("new/one", 3, "first new\r\n") + message("ab/cd", 4, "appended again\r\n") +
               message("zz/two", 5, "second new\r\n") + message("ef/gh", 6, "rewritten again\r\n") +
               message("aa/three", 7, "third new\r\n");
    ScratchWorld world("C");
    prepare(world);
    platform::HostRun indexed = testkit::run(testkit::bin("trindex"),
                                             {"TRINDEX", "-C:\\CORVANE\\TRNEW\\NEWMESS.QVF"}, kEnv);
    ASSERT_EQ(indexed.exit_code, 0) << indexed.out;
    index_ = ScratchWorld::read(world.host('C', "CORVANE/TRNEW/NEWMESS.QVX"));
    ASSERT_EQ(index_.size(), 7u * 132u);
  }

  void prepare(const ScratchWorld& world) const {
    auto put = [&](const std::string& relative, const std::string& bytes) {
      ScratchWorld::write(world.host('C', "CORVANE/" + relative), bytes);
    };
    put("JOINED.TXT", joined_line("ab/cd", 'e', "C:\\CORVANE\\AB\\CD.TXT") +
                          joined_line("ef/gh", 'o', "C:\\CORVANE\\EF\\GH.TXT"));
    put("AB/CD.TXT", message("ab/cd", 0, "old append\r\n"));
    put("EF/GH.TXT", message("ef/gh", 0, "old rewrite\r\n"));
    put("NEW_MESS.LOG", "old log\r\n");
    put("TRNEW/NEWMESS.QVF", capture_);
    if (!index_.empty()) put("TRNEW/NEWMESS.QVX", index_);
    put("TRNEW/EMPTY.QVF", "");
    put("TRNEW/EMPTY.QVX", "");
  }

  static platform::HostRun update(const std::string& capture, const std::string& kill_at = "") {
    std::vector<std::string> env = kEnv;
    if (!kill_at.empty()) env.push_back("TRKILLAT=" + kill_at);
    return testkit::run(testkit::bin("trupdate"), {"TRUPDATE", "C:\\CORVANE\\TRNEW\\" + capture},
                        env);
  }

  std::string capture_;
  std::string index_;
};

TEST_F(InterruptedUpdateTest, EveryKillLeavesTheHomeAsItWasOrAsAfterTheRun) {
  Snapshot before, after;
  {
    ScratchWorld world("C");
    prepare(world);
    before = snapshot(world);
    platform::HostRun whole = update("NEWMESS.QVF");
    ASSERT_EQ(whole.exit_code, 0);
    ASSERT_EQ(whole.out.find("TRSYSERROR"), std::string::npos) << whole.out;
    after = snapshot(world);
    ASSERT_NE(before, after);
    ASSERT_EQ(after.count("NEW/ONE.TXT"), 1u) << describe(after);
  }

  int kills = 0, rolled_back = 0, completed = 0;
  for (int n = 1; n <= kMostChanges; ++n) {
    SCOPED_TRACE("killed after change " + std::to_string(n));
    ScratchWorld world("C");
    prepare(world);
    platform::HostRun killed = update("NEWMESS.QVF", std::to_string(n));
    if (killed.exit_code == 0) {
      EXPECT_TRUE(snapshot(world) == after);
      break;
    }
    ASSERT_EQ(killed.exit_code, kKilled) << killed.out;
    ++kills;
    // Right after the kill, the files replaced in one step are whole.
    Snapshot now = snapshot(world);
    for (const char* whole : {"JOINED.TXT", "EF/GH.TXT"}) {
      EXPECT_TRUE(now[whole] == before[whole] || now[whole] == after[whole]) << whole;
    }

    // The next run puts the home right first; here it runs over an empty
    // index, so it files nothing itself.
    platform::HostRun recovery = update("EMPTY.QVF");
    ASSERT_EQ(recovery.exit_code, 0) << recovery.out;
    Snapshot recovered = snapshot(world);
    if (recovery.out == "Rolled back an interrupted TRUPDATE run.\n") {
      ++rolled_back;
      EXPECT_TRUE(recovered == before) << "now:\n"
                                       << describe(recovered) << "before:\n"
                                       << describe(before);
    } else if (recovery.out == "Completed an interrupted TRUPDATE run.\n") {
      ++completed;
      EXPECT_TRUE(recovered == after) << "now:\n"
                                      << describe(recovered) << "after:\n"
                                      << describe(after);
    } else {
      // The run was killed before the journal began or after it ended.
      EXPECT_EQ(recovery.out, "");
      EXPECT_TRUE(recovered == before || recovered == after) << describe(recovered);
    }
    if (recovered == before) {
      platform::HostRun again = update("NEWMESS.QVF");
      ASSERT_EQ(again.exit_code, 0) << again.out;
      EXPECT_TRUE(snapshot(world) == after) << describe(snapshot(world));
    }
    if (HasFailure()) break;
  }
  // The kills fell on both sides of the run's commit.
  EXPECT_GE(kills, 20);
  EXPECT_GE(rolled_back, 10);
  EXPECT_GE(completed, 1);
}

TEST_F(InterruptedUpdateTest, RecoveryKilledPartWayIsTakenUpByTheNextRun) {
  Snapshot before, after;
  {
    ScratchWorld world("C");
    prepare(world);
    before = snapshot(world);
    ASSERT_EQ(update("NEWMESS.QVF").exit_code, 0);
    after = snapshot(world);
  }
  int recoveries_killed = 0;
  for (int n = 1; n <= kMostChanges; ++n) {
    SCOPED_TRACE("run killed after change " + std::to_string(n));
    ScratchWorld world("C");
    prepare(world);
    if (update("NEWMESS.QVF", std::to_string(n)).exit_code == 0) break;
    if (!ScratchWorld::exists(world.host('C', "CORVANE/TRUPDATE.QVJ"))) continue;
    // Each recovery is killed one change later than the one before, until
    // one gets to its end.
    for (int m = 1; m <= kMostChanges; ++m) {
      platform::HostRun recovery = update("EMPTY.QVF", std::to_string(m));
      if (recovery.exit_code == 0) break;
      ASSERT_EQ(recovery.exit_code, kKilled) << recovery.out;
      ++recoveries_killed;
    }
    Snapshot recovered = snapshot(world);
    EXPECT_TRUE(recovered == before || recovered == after) << describe(recovered);
    if (HasFailure()) break;
  }
  EXPECT_GE(recoveries_killed, 30);
}

TEST_F(InterruptedUpdateTest, RecoveryIgnoresALineCutShortAndSaysNothingWithoutAJournal) {
  ScratchWorld world("C");
  prepare(world);
  const Snapshot before = snapshot(world);
  // The topic file grew after its journal line was written, and the kill cut
  // the line after it short, before that line's own change happened.
  ScratchWorld::write(world.host('C', "CORVANE/AB/CD.TXT"),
                      before.at("AB/CD.TXT") + "partial mess");
  ScratchWorld::write(world.host('C', "CORVANE/NEW/ONE.TXT"), "created");
  ScratchWorld::write(
      world.host('C', "CORVANE/TRUPDATE.QVJ"),
      "A\t" + std::to_string(before.at("AB/CD.TXT").size()) +
          "\tC:\\CORVANE\\AB\\CD.TXT\nA\t-1\tC:\\CORVANE\\NEW\\ONE.TXT\nA\t0\tC:\\CORVANE\\EF\\G");
  platform::HostRun recovery = update("EMPTY.QVF");
  EXPECT_EQ(recovery.out, "Rolled back an interrupted TRUPDATE run.\n");
  EXPECT_TRUE(snapshot(world) == before) << describe(snapshot(world));

  platform::HostRun quiet = update("EMPTY.QVF");
  EXPECT_EQ(quiet.out, "");
  EXPECT_TRUE(snapshot(world) == before);
}

// TRINDEX in list mode works on the topic files that a killed TRUPDATE was
// appending to: it rolls that run back first, and indexes what the topic
// files held before it.
TEST_F(InterruptedUpdateTest, IndexerInListModeRollsBackAnInterruptedUpdateFirst) {
  for (int n = 1; n <= kMostChanges; ++n) {
    ScratchWorld world("C");
    prepare(world);
    const Snapshot before = snapshot(world);
    ASSERT_EQ(update("NEWMESS.QVF", std::to_string(n)).exit_code, kKilled)
        << "no kill left part of a message";
    // The test wants a kill that left part of the run's messages in a topic
    // file.
    if (snapshot(world)["AB/CD.TXT"].size() <= before.at("AB/CD.TXT").size()) continue;
    SCOPED_TRACE("killed after change " + std::to_string(n));
    platform::HostRun indexed = testkit::run(testkit::bin("trindex"), {"TRINDEX"}, kEnv);
    EXPECT_EQ(indexed.out.rfind("Rolled back an interrupted TRUPDATE run.\n", 0), 0u)
        << indexed.out;
    EXPECT_TRUE(snapshot(world) == before) << describe(snapshot(world));
    // The index holds one entry of 34 bytes for the one message the topic file
    // held.
    EXPECT_EQ(ScratchWorld::read(world.host('C', "CORVANE/AB/CD.QVX")).size(), 34u);
    return;
  }
}

// TRINDEX's consistency pass rewrites these topic files, because their
// messages are out of order, with one repeated and one missing.
TEST(InterruptedIndexTest, EveryKillOfTheRewriteLeavesEachTopicFileWhole) {
  const std::string topic_a = message("ab/cd", 3, "three\r\n") + message("ab/cd", 1, "one\r\n") +
                              message("ab/cd", 3, "three again\r\n") +
                              message("ab/cd", 5, "five\r\n");
  const std::string topic_b = message("ef/gh", 9, "nine\r\n") + message("ef/gh", 8, "eight\r\n");
  auto prepare = [&](const ScratchWorld& world) {
    auto put = [&](const std::string& relative, const std::string& bytes) {
      ScratchWorld::write(world.host('C', "CORVANE/" + relative), bytes);
    };
    put("JOINED.TXT", joined_line("ab/cd", 'e', "C:\\CORVANE\\AB\\CD.TXT") +
                          joined_line("ef/gh", 'e', "C:\\CORVANE\\EF\\GH.TXT"));
    put("AB/CD.TXT", topic_a);
    put("EF/GH.TXT", topic_b);
  };
  auto index = [](const std::string& kill_at) {
    std::vector<std::string> env = kEnv;
    if (!kill_at.empty()) env.push_back("TRKILLAT=" + kill_at);
    return testkit::run(testkit::bin("trindex"),
                        {"TRINDEX", "C:\\CORVANE\\SELECT.TXT", "C:\\CORVANE\\MISSING.TXT"}, env);
  };
  auto topics = [](const ScratchWorld& world) {
    return std::vector<std::string>{ScratchWorld::read(world.host('C', "CORVANE/AB/CD.TXT")),
                                    ScratchWorld::read(world.host('C', "CORVANE/EF/GH.TXT"))};
  };
  auto write_selection = [](const ScratchWorld& world) {
    ScratchWorld::write(world.host('C', "CORVANE/SELECT.TXT"), "/\n");
  };

  std::vector<std::string> before, after;
  {
    ScratchWorld world("C");
    prepare(world);
    write_selection(world);
    before = topics(world);
    platform::HostRun whole = index("");
    ASSERT_EQ(whole.exit_code, 0) << whole.out << whole.err;
    after = topics(world);
    ASSERT_NE(before[0], after[0]);
    ASSERT_NE(before[1], after[1]);
  }

  int kills = 0;
  for (int n = 1; n <= kMostChanges; ++n) {
    SCOPED_TRACE("killed after change " + std::to_string(n));
    ScratchWorld world("C");
    prepare(world);
    write_selection(world);
    platform::HostRun killed = index(std::to_string(n));
    if (killed.exit_code == 0) break;
    ASSERT_EQ(killed.exit_code, kKilled) << killed.out;
    ++kills;
    std::vector<std::string> now = topics(world);
    for (std::size_t t = 0; t < now.size(); ++t) {
      EXPECT_TRUE(now[t] == before[t] || now[t] == after[t]) << "topic file " << t << ":\n"
                                                             << now[t];
    }
    // A run after the kill, over whatever index files it left, gives what
    // one whole run gives.
    platform::HostRun again = index("");
    ASSERT_EQ(again.exit_code, 0) << again.out;
    EXPECT_EQ(topics(world), after);
    if (HasFailure()) break;
  }
  EXPECT_GE(kills, 6);
}

}  // namespace
