// Lets one cycle at a time run in a home directory. The cycle holds the tools' run lock
// (shared::HomeLock) from the checks of the captures to the end of the cycle, with a waiting text
// of its own. The tools that the cycle starts find TRLOCK=<the home directory> in their environment
// and run under the cycle's lock instead of waiting for it.
#ifndef CORVANE_SESSION_CYCLE_LOCK_H
#define CORVANE_SESSION_CYCLE_LOCK_H

#include <string>
#include <vector>

#include "shared/home_files.h"
#include "shared/home_lock.h"

namespace session {

// These name the lock file in the home directory, and the variable that names the home directory
// whose lock a program's caller holds; both are the tools' own.
inline constexpr const char* kCycleLockFile = shared::kLockName;
inline constexpr const char* kLockVariable = shared::kLockVariable;
inline constexpr char kWaitingText[] = "Waiting for another cycle to finish...\n";

// Returns the environment for the tools of a cycle that holds the lock of `home`: this process's
// own, with TRLOCK=<home> in place of any TRLOCK it had, and with TRDIR=<home> and the drive table
// in force when it lacks them (they came from the configuration file).
std::vector<std::string> locked_cycle_environment(const std::string& home);

}  // namespace session

#endif
