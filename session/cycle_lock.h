// One cycle at a time in a home directory: an advisory lock on a lock file
// there, held from the checks of the captures to the end of the cycle.
// The tools that the cycle starts learn from their environment that the
// lock is held for them.
#ifndef CORVANE_SESSION_CYCLE_LOCK_H
#define CORVANE_SESSION_CYCLE_LOCK_H

#include <string>
#include <vector>

#include "platform/files.h"

namespace session {

// The lock file in the home directory.
inline constexpr char kCycleLockFile[] = "TRLOCK.LCK";
// TRLOCK=held in a program's environment: the cycle that started it holds
// the lock, so it must not wait for it.
inline constexpr char kLockVariable[] = "TRLOCK";
inline constexpr char kLockHeld[] = "held";
inline constexpr char kWaitingText[] = "Waiting for another cycle to finish...\n";

// Takes the lock of the home directory (DOS path), waiting while another
// process holds it and saying so once on standard output. When this
// process's own environment says TRLOCK=held, it takes nothing: the cycle
// that started it holds the lock. Returns 0, or -1 with errno when the lock
// file cannot be opened.
int take_cycle_lock(const std::string& home, dos::FileLock* lock);

// The environment for the tools of a cycle that holds the lock: this
// process's own, with TRLOCK=held in place of any TRLOCK it had.
std::vector<std::string> locked_cycle_environment();

}  // namespace session

#endif
