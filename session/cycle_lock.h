// One cycle at a time in a home directory: the tools' run lock
// (frame::HomeLock) held from the checks of the captures to the end of the
// cycle, with a waiting text of the cycle's own. The tools that the cycle
// starts find TRLOCK=<the home directory> in their environment and run
// under the cycle's lock instead of waiting for it.
#ifndef CORVANE_SESSION_CYCLE_LOCK_H
#define CORVANE_SESSION_CYCLE_LOCK_H

#include <string>
#include <vector>

#include "shared/home_files.h"
#include "shared/home_lock.h"

namespace session {

// The lock file in the home directory, and the variable that names the
// home directory whose lock a program's caller holds: the tools' own.
inline constexpr const char* kCycleLockFile = paths::kLockName;
inline constexpr const char* kLockVariable = frame::kLockVariable;
inline constexpr char kWaitingText[] = "Waiting for another cycle to finish...\n";

// The environment for the tools of a cycle that holds the lock of `home`:
// this process's own, with TRLOCK=<home> in place of any TRLOCK it had, and
// TRDIR=<home> and the drive table in force when it lacks them (they came
// from the configuration file).
std::vector<std::string> locked_cycle_environment(const std::string& home);

}  // namespace session

#endif
