#include "shared/home_lock.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/files.h"
#include "shared/tool_frame.h"

namespace frame {
namespace {

// Held for the program's lifetime; the host lets go of it at the latest
// when the program ends, however it ends.
dos::FileLock home_lock;

}  // namespace

HomeLock lock_home(const char* home) {
  const char* callers = std::getenv(kLockVariable);
  if (callers != nullptr && normal_home(callers) == home) return HomeLock::kCallersLock;
  if (home_lock.held()) return HomeLock::kTaken;
  std::string path = std::string(home) + '\\' + kLockName;
  int taken = home_lock.acquire(path.c_str(), false);
  if (taken == 0) {
    std::printf("%s", kWaitingText);
    std::fflush(stdout);
    taken = home_lock.acquire(path.c_str(), true);
  }
  return taken == 1 ? HomeLock::kTaken : HomeLock::kNoLock;
}

void unlock_home() { home_lock.release(); }

}  // namespace frame
