/*
 * Both the journal check and the lock ask first whether TRLOCK names the home, so a tool started
 * by the cycle is neither refused nor left waiting for its own caller.
 */
#include "shared/home_lock.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/dos.h"
#include "shared/home_files.h"
#include "shared/tool_frame.h"

namespace shared {

bool runs_under_callers_lock(const char* home) {
  const char* callers = std::getenv(kLockVariable);
  // Only TRLOCK is normalized here; `home` is compared as given, so it must already be in
  // normal_home's form.
  return callers != nullptr && normal_home(callers) == home;
}

ToolStatus refuse_during_unfinished_cycle(const char* home) {
  if (runs_under_callers_lock(home)) return {};
  std::string journal = shared::dos_join(home, shared::kCycleJournalName);
  if (!platform::path_exists(journal.c_str())) return {};
  std::printf(kCycleUnfinishedText, journal.c_str());
  std::fflush(stdout);
  return {kStatusCycleUnfinished, -1};
}

LockTaken HomeLock::take(const char* home, const char* waiting) {
  if (runs_under_callers_lock(home)) return LockTaken::kCallersLock;
  if (lock_.held()) return LockTaken::kTaken;
  std::string path = shared::dos_join(home, shared::kLockName);
  // The first try does not wait, so the notice appears only when the lock is held elsewhere.
  int taken = lock_.acquire(path.c_str(), false);
  if (taken == 0) {
    std::printf("%s", waiting);
    std::fflush(stdout);
    taken = lock_.acquire(path.c_str(), true);
  }
  return taken == 1 ? LockTaken::kTaken : LockTaken::kNoLock;
}

}  // namespace shared
