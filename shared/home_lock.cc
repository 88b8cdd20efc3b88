/*
 * Settles whether the home's lock file has to be locked at all, then tries it without waiting
 * before it blocks.
 */
#include "shared/home_lock.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "shared/tool_frame.h"

namespace frame {

LockTaken HomeLock::take(const char* home, const char* waiting) {
  const char* callers = std::getenv(kLockVariable);
  if (callers != nullptr && normal_home(callers) == home) return LockTaken::kCallersLock;
  if (lock_.held()) return LockTaken::kTaken;
  std::string path = std::string(home) + '\\' + kLockName;
  int taken = lock_.acquire(path.c_str(), false);
  // 0 means another program holds the lock; an error skips the wait and gives kNoLock.
  if (taken == 0) {
    std::printf("%s", waiting);
    std::fflush(stdout);
    taken = lock_.acquire(path.c_str(), true);
  }
  return taken == 1 ? LockTaken::kTaken : LockTaken::kNoLock;
}

}  // namespace frame
