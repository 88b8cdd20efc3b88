// When two runs start at once in one home directory, the second waits for the
// first and says so once, and the result is that of the two run one after the
// other.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/files.h"
#include "platform/process.h"
#include "testkit/test_messages.h"
#include "testkit/testkit.h"

namespace {

namespace fs = std::filesystem;
using testkit::ScratchWorld;

const std::string kWaiting = "Waiting for another Corvane run to finish...\n";
const char kLockFile[] = "C:\\CORVANE\\TRLOCK.LCK";

// Returns a long-layout message by joe, dated as the service dates them.
std::string message(const std::string& topic, unsigned number, const std::string& body) {
  return testkit::message(topic, number, body, "joe", "Mon Dec 21 2026");
}

// Returns the home's files except the captures' folder and the lock file.
std::map<std::string, std::string> snapshot(const ScratchWorld& world) {
  std::map<std::string, std::string> files;
  const fs::path home = world.host('C', "CORVANE");
  for (const auto& entry : fs::recursive_directory_iterator(home)) {
    if (!entry.is_regular_file()) continue;
    std::string relative = fs::relative(entry.path(), home).generic_string();
    if (relative.rfind("TRNEW/", 0) == 0 || relative == "TRLOCK.LCK") continue;
    files[relative] = ScratchWorld::read(entry.path().string());
  }
  return files;
}

bool wait_for_text(const std::string& host_path, const std::string& text) {
  for (int i = 0; i < 2000; ++i) {
    if (ScratchWorld::exists(host_path) &&
        ScratchWorld::read(host_path).find(text) != std::string::npos) {
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// Writes two indexed captures that share a topic and each bring a new one, so
// that runs side by side would interleave their appends and each save a
// JOINED.TXT without the other's topic.
class ConcurrentUpdateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string big;
    for (int i = 0; i < 3000; ++i)
      big += "line " + std::to_string(i) + std::string(50, 'y') + "\r\n";
    captures_ = {
        {"FIRST", message("ab/cd", 1, big) + message("one/new", 2, "first's own\r\n")},
        {"SECOND", message("ab/cd", 3, big) + message("two/new", 4, "second's own\r\n")},
    };
    ScratchWorld world("C");
    prepare(world);
    for (auto& [name, text] : captures_) {
      platform::HostRun indexed = testkit::run(
          testkit::bin("trindex"), {"TRINDEX", "-C:\\CORVANE\\TRNEW\\" + name + ".QVF"}, env_);
      ASSERT_EQ(indexed.exit_code, 0) << indexed.out;
      indexes_[name] = ScratchWorld::read(world.host('C', "CORVANE/TRNEW/" + name + ".QVX"));
    }
  }

  void prepare(const ScratchWorld& world) const {
    ScratchWorld::write(world.host('C', "CORVANE/AB/CD.TXT"), message("ab/cd", 0, "old\r\n"));
    for (const auto& [name, text] : captures_) {
      ScratchWorld::write(world.host('C', "CORVANE/TRNEW/" + name + ".QVF"), text);
      auto index = indexes_.find(name);
      if (index != indexes_.end())
        ScratchWorld::write(world.host('C', "CORVANE/TRNEW/" + name + ".QVX"), index->second);
    }
  }

  std::vector<std::string> args(const std::string& name) const {
    return {"TRUPDATE", "C:\\CORVANE\\TRNEW\\" + name + ".QVF"};
  }

  std::map<std::string, std::string> one_after_the_other(const std::string& a,
                                                         const std::string& b) const {
    ScratchWorld world("C");
    prepare(world);
    for (const std::string& name : {a, b}) {
      platform::HostRun r = testkit::run(testkit::bin("trupdate"), args(name), env_);
      EXPECT_EQ(r.exit_code, 0);
      EXPECT_EQ(r.out.find("Waiting"), std::string::npos) << r.out;
    }
    return snapshot(world);
  }

  std::map<std::string, std::string> captures_;
  std::map<std::string, std::string> indexes_;
  std::vector<std::string> env_ = {"TRDIR=C:\\CORVANE"};
};

TEST_F(ConcurrentUpdateTest, TwoRunsStartedTogetherWaitAndFileAsOneAfterTheOther) {
  const auto first_then_second = one_after_the_other("FIRST", "SECOND");
  const auto second_then_first = one_after_the_other("SECOND", "FIRST");
  ASSERT_NE(first_then_second, second_then_first);

  ScratchWorld world("C");
  prepare(world);
  std::vector<std::string> env = env_;
  env.push_back("TRDRIVES=" + world.drives());
  // The test holds the lock until both runs are waiting for it, so that they
  // overlap.
  platform::FileLock held;
  ASSERT_EQ(held.acquire(kLockFile, false), 1);
  platform::HostChild runs[2];
  const std::string names[2] = {"FIRST", "SECOND"};
  std::string outputs[2];
  for (int i = 0; i < 2; ++i) {
    outputs[i] = world.host('C', names[i] + ".OUT");
    ASSERT_EQ(runs[i].start(testkit::bin("trupdate"), args(names[i]), env, outputs[i]), 0);
  }
  for (const std::string& output : outputs) ASSERT_TRUE(wait_for_text(output, kWaiting)) << output;
  held.release();
  for (int i = 0; i < 2; ++i) {
    int code = -1;
    ASSERT_EQ(runs[i].wait(&code), 0);
    EXPECT_EQ(code, 0);
    // The run says it waits once, before its own lines.
    const std::string out = ScratchWorld::read(outputs[i]);
    EXPECT_EQ(out.rfind(kWaiting, 0), 0u) << out;
    EXPECT_EQ(out.find(kWaiting, 1), std::string::npos) << out;
    EXPECT_EQ(out.find("TRSYSERROR"), std::string::npos) << out;
  }
  auto together = snapshot(world);
  EXPECT_TRUE(together == first_then_second || together == second_then_first);
}

TEST_F(ConcurrentUpdateTest, RunUnderItsCallersLockDoesNotWaitForIt) {
  ScratchWorld world("C");
  prepare(world);
  platform::FileLock held;
  ASSERT_EQ(held.acquire(kLockFile, false), 1);
  struct Case {
    const char* trlock;
    bool waits;
  };
  // Only a lock on the caller's own home counts.
  const Case cases[] = {{"TRLOCK=C:\\CORVANE", false}, {"TRLOCK=C:\\OTHER", true}};
  for (const Case& c : cases) {
    std::vector<std::string> env = env_;
    env.push_back(c.trlock);
    env.push_back("TRDRIVES=" + world.drives());
    const std::string output = world.host('C', "RUN.OUT");
    platform::HostChild run;
    ASSERT_EQ(run.start(testkit::bin("trupdate"), args("FIRST"), env, output), 0);
    if (c.waits) {
      ASSERT_TRUE(wait_for_text(output, kWaiting)) << c.trlock;
      ASSERT_EQ(run.kill(9), 0);
    }
    int code = -1;
    ASSERT_EQ(run.wait(&code), 0);
    EXPECT_EQ(code, c.waits ? 128 + 9 : 0) << c.trlock;
    if (!c.waits) {
      EXPECT_EQ(ScratchWorld::read(output).find("Waiting"), std::string::npos) << c.trlock;
      EXPECT_EQ(snapshot(world).count("ONE/NEW.TXT"), 1u) << c.trlock;
    }
  }
}

}  // namespace
