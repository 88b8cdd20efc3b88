/*
 * Checks who holds the run lock by trying the same lock file through a separate dos::FileLock: a
 * try without waiting gives 0 while the lock is held elsewhere and 1 once it is free. Each test
 * has its own scratch drive C with a CORVANE directory.
 */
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
  // The environment belongs to the process, not to the scratch world: a TRLOCK left set would
  // reach the tests that run later.
  void TearDown() override { dos::set_env(frame::kLockVariable, nullptr); }
  ScratchWorld world_{"C"};
};

TEST_F(HomeLockTest, TakenLockKeepsOthersOutUntilGivenBack) {
  frame::HomeLock lock;
  ASSERT_EQ(lock.take("C:\\CORVANE"), frame::LockTaken::kTaken);
  EXPECT_TRUE(ScratchWorld::exists(world_.host('C', "CORVANE/TRLOCK.LCK")));
  dos::FileLock other;
  EXPECT_EQ(other.acquire("C:\\CORVANE\\TRLOCK.LCK", false), 0);
  EXPECT_EQ(lock.take("C:\\CORVANE"), frame::LockTaken::kTaken);  // held already: no wait
  lock.release();
  EXPECT_EQ(other.acquire("C:\\CORVANE\\TRLOCK.LCK", false), 1);
}

TEST_F(HomeLockTest, LockGoesWithItsObject) {
  {
    frame::HomeLock lock("C:\\CORVANE");
    dos::FileLock other;
    EXPECT_EQ(other.acquire("C:\\CORVANE\\TRLOCK.LCK", false), 0);
  }
  dos::FileLock other;
  EXPECT_EQ(other.acquire("C:\\CORVANE\\TRLOCK.LCK", false), 1);
}

TEST_F(HomeLockTest, CallersLockIsUsedOnlyForTheHomeItNames) {
  dos::FileLock callers;
  // Plays the caller's part: if take ignored TRLOCK, it would wait on this lock without end.
  ASSERT_EQ(callers.acquire("C:\\CORVANE\\TRLOCK.LCK", false), 1);
  dos::set_env(frame::kLockVariable, "C:\\CORVANE");
  frame::HomeLock lock;
  EXPECT_EQ(lock.take("C:\\CORVANE"), frame::LockTaken::kCallersLock);
  // Another home's lock is this program's own to take.
  ScratchWorld::make_dirs(world_.host('C', "OTHER"));
  EXPECT_EQ(lock.take("C:\\OTHER"), frame::LockTaken::kTaken);
}

TEST_F(HomeLockTest, HomeWithoutALockFileRunsUnlocked) {
  frame::HomeLock lock;
  EXPECT_EQ(lock.take("C:\\MISSING"), frame::LockTaken::kNoLock);
}

}  // namespace
