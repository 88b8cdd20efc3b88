// Tests the kill switch for interrupted-run tests, and programs started without
// waiting for them.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/host_process.h"
#include "platform/process.h"
#include "testkit/testkit.h"

namespace {

using testkit::ScratchWorld;

TEST(KillSwitch, DiesRightAfterTheChosenChangeAndWritesHalfOfAChosenWrite) {
  struct Case {
    const char* kill_at;
    int exit_code;
    bool a_exists;
    std::string a;  // what A.TXT holds
    std::string b;  // what B.TXT holds ("-" for missing)
  };
  const Case cases[] = {
      {"1", 137, true, "", "old"},                        // created, nothing written
      {"2", 137, true, "first ", "old"},                  // half of the first block
      {"3", 137, true, "first block.second", "old"},      // half of the second
      {"4", 137, false, "", "first block.second block"},  // replaced, then killed
      {"5", 0, false, "", "first block.second block"},    // never reached
      {"0", 0, false, "", "first block.second block"},    // off
      {"x", 0, false, "", "first block.second block"},    // not a number: off
  };
  for (const Case& c : cases) {
    ScratchWorld world("C");
    ScratchWorld::write(world.host('C', "B.TXT"), "old");
    platform::HostRun run =
        testkit::run(FAULT_PROBE, {"fault_probe", "C:"}, {std::string("TRKILLAT=") + c.kill_at});
    EXPECT_EQ(run.exit_code, c.exit_code) << c.kill_at;
    EXPECT_EQ(ScratchWorld::exists(world.host('C', "A.TXT")), c.a_exists) << c.kill_at;
    if (c.a_exists) {
      EXPECT_EQ(ScratchWorld::read(world.host('C', "A.TXT")), c.a) << c.kill_at;
    }
    EXPECT_EQ(ScratchWorld::read(world.host('C', "B.TXT")), c.b) << c.kill_at;
  }
}

TEST(KillSwitch, ProgramsSharingACountFileCountTheirChangesTogether) {
  ScratchWorld world("C");
  const std::string counter = world.host('C', "COUNT");
  ScratchWorld::write(world.host('C', "B.TXT"), "old");
  const std::vector<std::string> env = {"TRKILLAT=6", "TRKILLCOUNT=" + counter};
  // The first probe makes its four changes and lives; the second dies at its
  // second change, the sixth of the two runs.
  EXPECT_EQ(testkit::run(FAULT_PROBE, {"fault_probe", "C:"}, env).exit_code, 0);
  EXPECT_EQ(ScratchWorld::read(counter), "4\n");
  EXPECT_EQ(testkit::run(FAULT_PROBE, {"fault_probe", "C:"}, env).exit_code, 137);
  EXPECT_EQ(ScratchWorld::read(counter), "6\n");
  EXPECT_EQ(ScratchWorld::read(world.host('C', "A.TXT")), "first ");

  // A count that is never reached leaves the total of the whole run.
  std::filesystem::remove(counter);
  const std::vector<std::string> never = {"TRKILLAT=1000", "TRKILLCOUNT=" + counter};
  EXPECT_EQ(testkit::run(FAULT_PROBE, {"fault_probe", "C:"}, never).exit_code, 0);
  EXPECT_EQ(testkit::run(FAULT_PROBE, {"fault_probe", "C:"}, never).exit_code, 0);
  EXPECT_EQ(ScratchWorld::read(counter), "8\n");
}

// Waits until the file holds the text; returns false after a generous time.
bool wait_for_text(const std::string& host_path, const std::string& text) {
  for (int i = 0; i < 3000; ++i) {
    if (ScratchWorld::exists(host_path) &&
        ScratchWorld::read(host_path).find(text) != std::string::npos) {
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

TEST(HostChild, RunsAlongsideAndCanBeKilledOrWaitedFor) {
  ScratchWorld world("C");
  const std::string out = world.host('C', "OUT");
  platform::HostChild child;
  ASSERT_EQ(
      child.start("/bin/sh", {"sh", "-c", "echo started; echo to-err >&2; exec sleep 60"}, {}, out),
      0);
  EXPECT_TRUE(child.running());
  ASSERT_TRUE(wait_for_text(out, "to-err"));
  EXPECT_EQ(ScratchWorld::read(out), "started\nto-err\n");
  ASSERT_EQ(child.kill(SIGKILL), 0);
  int code = 0;
  ASSERT_EQ(child.wait(&code), 0);
  EXPECT_EQ(code, 128 + SIGKILL);
  EXPECT_FALSE(child.running());
  EXPECT_EQ(child.wait(&code), -1);
  EXPECT_EQ(child.kill(SIGKILL), -1);

  ASSERT_EQ(child.start("/bin/sh", {"sh", "-c", "read x; echo \"[$x]\"; exit 3"}, {}, out), 0);
  ASSERT_EQ(child.wait(&code), 0);
  EXPECT_EQ(code, 3);
  EXPECT_EQ(ScratchWorld::read(out), "[]\n");  // standard input is empty
}

TEST(HostChild, ProgramThatCannotStartIsAnError) {
  ScratchWorld world("C");
  platform::HostChild child;
  EXPECT_EQ(child.start(world.host('C', "NONE"), {}, {}, world.host('C', "OUT")), -1);
  EXPECT_FALSE(child.running());
}

TEST(HostChild, OneStillRunningIsKilledWhenItGoes) {
  ScratchWorld world("C");
  const std::string out = world.host('C', "OUT");
  auto started = std::chrono::steady_clock::now();
  {
    platform::HostChild child;
    ASSERT_EQ(child.start("/bin/sh", {"sh", "-c", "exec sleep 60"}, {}, out), 0);
  }
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
}

}  // namespace
