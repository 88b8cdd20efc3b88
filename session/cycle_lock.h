// One cycle at a time in a home directory: an advisory lock on the lock
// file home\TRLOCK.LCK, held from the checks of the captures to the end of
// the cycle. The tools that write the home directory take the same lock for
// their own runs; the tools that the cycle starts find TRLOCK=<the home
// directory> in their environment and run under the cycle's lock instead
// of waiting for it.
#ifndef CORVANE_SESSION_CYCLE_LOCK_H
#define CORVANE_SESSION_CYCLE_LOCK_H

#include <string>
#include <vector>

#include "platform/files.h"
#include "shared/home_lock.h"

namespace session {

// The lock file in the home directory, and the variable that names the
// home directory whose lock a program's caller holds: the tools' own.
inline constexpr const char* kCycleLockFile = frame::kLockName;
inline constexpr const char* kLockVariable = frame::kLockVariable;
inline constexpr char kWaitingText[] = "Waiting for another cycle to finish...\n";

// Takes the lock of the home directory (DOS path), waiting while another
// process holds it and saying so once on standard output. When this
// process's own TRLOCK names the home directory, it takes nothing: the
// program that started it holds the lock. Returns 0, or -1 with errno when
// the lock file cannot be opened or locked.
int take_cycle_lock(const std::string& home, dos::FileLock* lock);

// The environment for the tools of a cycle that holds the lock of `home`:
// this process's own, with TRLOCK=<home> in place of any TRLOCK it had.
std::vector<std::string> locked_cycle_environment(const std::string& home);

}  // namespace session

#endif
