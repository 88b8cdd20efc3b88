// Lets one run at a time work in a home directory. The tools that write the
// home directory (TRUPDATE, TRINDEX in list mode, TRCLEAN, TARVO's cycle) hold
// an advisory lock on the lock file home\TRLOCK.LCK for their whole run; a tool
// that finds it held says so once and waits for it.
//
// TARVO's cycle takes the lock itself and starts its tools with
// TRLOCK=<the home directory> in their environment: a tool whose TRLOCK
// names its own home directory (both in the form normal_home gives them) runs
// under its caller's lock and does not take it again, which would never
// end.
#ifndef CORVANE_SHARED_HOME_LOCK_H
#define CORVANE_SHARED_HOME_LOCK_H

#include <string>

#include "platform/files.h"
#include "shared/home_files.h"
#include "shared/status_words.h"

namespace shared {

inline constexpr const char kLockVariable[] = "TRLOCK";
inline constexpr const char kWaitingText[] = "Waiting for another Corvane run to finish...\n";

inline constexpr const char kCycleUnfinishedText[] =
    "ERROR: A processing cycle is unfinished (%s is there): run tarvo to finish it.\n";

// Returns true when TRLOCK names `home`, which means this program runs under
// its caller's lock.
bool runs_under_callers_lock(const char* home);

// A tool run by hand while a cycle of `home` is unfinished would file,
// check or archive what that cycle is in the middle of. When the cycle's
// journal is there and the tool does not run under the cycle itself, this
// says so on standard output and gives status kStatusCycleUnfinished with
// second value -1; else a status of 0.
ToolStatus refuse_during_unfinished_cycle(const char* home);

// Says how taking the lock went.
enum class LockTaken {
  kTaken,        // held by this object
  kCallersLock,  // TRLOCK names this home: the caller holds it
  kNoLock,       // the lock file cannot be opened or locked: run unlocked
};

// Holds the run lock of a home directory until the object goes or gives it
// back. The host lets go of it at the latest when the program ends, however it
// ends (an exit skips the object's end).
class HomeLock {
 public:
  HomeLock() = default;
  // Takes the lock of `home` at once (take).
  explicit HomeLock(const char* home) { take(home); }

  // Takes the lock of `home`, waiting (after printing `waiting`, flushed at
  // once) while another program holds it. kNoLock comes with errno.
  LockTaken take(const char* home, const char* waiting = kWaitingText);

  // Gives the lock back (for a caller that starts a program which is to
  // take it itself).
  void release() { lock_.release(); }
  bool held() const { return lock_.held(); }
  // Lets the programs started from now on hold it too (see platform::FileLock).
  int share_with_children() { return lock_.share_with_children(); }

 private:
  platform::FileLock lock_;
};

}  // namespace shared

#endif
