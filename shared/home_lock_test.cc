/*
 * Checks the run lock on a scratch drive C: whose CORVANE folder is made for each test. A second
 * platform::FileLock in the same process plays the other program, and its acquire without waiting
 * shows at once whether the lock is held (0) or free (1).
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
  // The environment outlasts the fixture: a TRLOCK left set would turn a later test's take of this
  // home into kCallersLock.
  void TearDown() override { platform::set_env(shared::kLockVariable, nullptr); }
  ScratchWorld world_{"C"};
};

TEST_F(HomeLockTest, TakenLockKeepsOthersOutUntilGivenBack) {
  shared::HomeLock lock;
  ASSERT_EQ(lock.take("C:\\CORVANE"), shared::LockTaken::kTaken);
  EXPECT_TRUE(ScratchWorld::exists(world_.host('C', "CORVANE/TRLOCK.LCK")));
  platform::FileLock other;
  EXPECT_EQ(other.acquire("C:\\CORVANE\\TRLOCK.LCK", false), 0);
  EXPECT_EQ(lock.take("C:\\CORVANE"), shared::LockTaken::kTaken);  // held already: no wait
  lock.release();
  EXPECT_EQ(other.acquire("C:\\CORVANE\\TRLOCK.LCK", false), 1);
}

TEST_F(HomeLockTest, LockGoesWithItsObject) {
  {
    shared::HomeLock lock("C:\\CORVANE");
    platform::FileLock other;
    EXPECT_EQ(other.acquire("C:\\CORVANE\\TRLOCK.LCK", false), 0);
  }
  platform::FileLock other;
  EXPECT_EQ(other.acquire("C:\\CORVANE\\TRLOCK.LCK", false), 1);
}

TEST_F(HomeLockTest, CallersLockIsUsedOnlyForTheHomeItNames) {
  platform::FileLock callers;
  ASSERT_EQ(callers.acquire("C:\\CORVANE\\TRLOCK.LCK", false), 1);
  platform::set_env(shared::kLockVariable, "C:\\CORVANE");
  shared::HomeLock lock;
  // `callers` holds the lock file throughout, so a take that ignored TRLOCK would wait here
  // without end.
  EXPECT_EQ(lock.take("C:\\CORVANE"), shared::LockTaken::kCallersLock);
  // Another home's lock is this program's own to take.
  ScratchWorld::make_dirs(world_.host('C', "OTHER"));
  EXPECT_EQ(lock.take("C:\\OTHER"), shared::LockTaken::kTaken);
}

TEST_F(HomeLockTest, HomeWithoutALockFileRunsUnlocked) {
  shared::HomeLock lock;
  // The folder MISSING was not made, so there is nowhere to create its lock file.
  EXPECT_EQ(lock.take("C:\\MISSING"), shared::LockTaken::kNoLock);
}

}  // namespace
