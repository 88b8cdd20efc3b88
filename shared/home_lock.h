// One run at a time in a home directory. The tools that write the home
// directory (TRUPDATE, TRINDEX in list mode, TRCLEAN, TARVO's cycle) hold
// an advisory lock on the lock file home\TRLOCK.LCK for their whole run; a
// tool that finds it held says so once and waits for it.
//
// TARVO's cycle takes the lock itself and starts its tools with
// TRLOCK=<the home directory> in their environment: a tool whose TRLOCK
// names its own home directory (both in the form normal_home gives them) runs
// under its caller's lock and does not take it again, which would never
// end.
#ifndef CORVANE_SHARED_HOME_LOCK_H
#define CORVANE_SHARED_HOME_LOCK_H

namespace frame {

inline constexpr const char kLockName[] = "TRLOCK.LCK";
inline constexpr const char kLockVariable[] = "TRLOCK";
inline constexpr const char kWaitingText[] = "Waiting for another Corvane run to finish...\n";

// How lock_home went.
enum class HomeLock {
  kTaken,         // held by this program until it ends
  kCallersLock,   // TRLOCK names this home: the caller holds it
  kNoLock,        // the lock file cannot be opened or locked: run unlocked
};

// Takes the run lock of `home` for the rest of the program, waiting (after
// "Waiting for another Corvane run to finish...", flushed at once) while
// another program holds it. The lock goes with the program's end.
HomeLock lock_home(const char* home);

// Gives the lock back before the program ends (for a caller that starts a
// program which is to take it itself).
void unlock_home();

}  // namespace frame

#endif
