// Interrupts runs on purpose: a test can make a program kill itself at a chosen
// change to the disk, to show what such a kill leaves behind.
//
// With TRKILLAT=N in a program's environment, the platform counts the
// changes the program makes to files and directories: every host write of
// a stream's pending bytes, every file created or emptied by an open,
// every cut (truncate), delete, rename, replace and new directory. Right
// after the N-th change the process sends itself SIGKILL; a write chosen
// so puts only the first half of its bytes on the disk first, as a write
// cut short would. Without the variable (or with 0 or no number) nothing
// is counted and nothing happens.
//
// With TRKILLCOUNT=<host path> as well, the count is kept in that file and
// shared by every program that has both variables: a program and the
// programs it starts count their changes together, so that N names one
// change of a whole cycle, whichever program makes it. The file holds the
// count so far as decimal text; an uninterrupted run leaves its total.
#ifndef CORVANE_PLATFORM_FAULT_H
#define CORVANE_PLATFORM_FAULT_H

#include <cstddef>

namespace platform::internal {

// Returns the name of the variable.
inline constexpr const char kKillAtVariable[] = "TRKILLAT";
inline constexpr const char kKillCountVariable[] = "TRKILLCOUNT";

// Counts one change; returns true when it is the change to die after.
bool count_change();

// Ends the process at once with SIGKILL.
[[noreturn]] void kill_self();

// Counts one change that has just been made, and dies if it was the chosen one.
inline void changed() {
  if (count_change()) kill_self();
}

}  // namespace platform::internal

#endif
