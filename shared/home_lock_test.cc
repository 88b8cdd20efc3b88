#include "shared/home_lock.h"

#include <gtest/gtest.h>

#include "platform/files.h"
#include "platform/process.h"
#include "testkit/testkit.h"

namespace {

using testkit::ScratchWorld;

class HomeLockTest : public ::testing::Test {
 protected:
  void SetUp() override { ScratchWorld::make_dirs(world_.host('C', "CORVANE")); }
  void TearDown() override {
    frame::unlock_home();
    dos::set_env(frame::kLockVariable, nullptr);
  }
  ScratchWorld world_{"C"};
};

TEST_F(HomeLockTest, TakenLockKeepsOthersOutUntilGivenBack) {
  ASSERT_EQ(frame::lock_home("C:\\CORVANE"), frame::HomeLock::kTaken);
  EXPECT_TRUE(ScratchWorld::exists(world_.host('C', "CORVANE/TRLOCK.LCK")));
  dos::FileLock other;
  EXPECT_EQ(other.acquire("C:\\CORVANE\\TRLOCK.LCK", false), 0);
  EXPECT_EQ(frame::lock_home("C:\\CORVANE"), frame::HomeLock::kTaken);  // held already: no wait
  frame::unlock_home();
  EXPECT_EQ(other.acquire("C:\\CORVANE\\TRLOCK.LCK", false), 1);
}

TEST_F(HomeLockTest, CallersLockIsUsedOnlyForTheHomeItNames) {
  dos::FileLock callers;
  ASSERT_EQ(callers.acquire("C:\\CORVANE\\TRLOCK.LCK", false), 1);
  dos::set_env(frame::kLockVariable, "C:\\CORVANE");
  EXPECT_EQ(frame::lock_home("C:\\CORVANE"), frame::HomeLock::kCallersLock);
  // Another home's lock is this program's own to take.
  ScratchWorld::make_dirs(world_.host('C', "OTHER"));
  EXPECT_EQ(frame::lock_home("C:\\OTHER"), frame::HomeLock::kTaken);
}

TEST_F(HomeLockTest, HomeWithoutALockFileRunsUnlocked) {
  EXPECT_EQ(frame::lock_home("C:\\MISSING"), frame::HomeLock::kNoLock);
}

}  // namespace
