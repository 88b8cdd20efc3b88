// Says whether a program can work in its home directory before it tries: the
// home and its TRNEW must be there and readable (for a cycle TROLD too, and all
// three must be writable). Otherwise it gives words that name the folder, say
// why, and say what to do.
#ifndef CORVANE_SHARED_HOME_CHECK_H
#define CORVANE_SHARED_HOME_CHECK_H

#include <string>

namespace shared {

// Says what a program does in the home.
enum class HomeUse {
  kRead,   // reads what was filed: the home readable, its TRNEW there
  kCycle,  // runs a cycle: the home, TRNEW and TROLD readable and writable
};

// Says why a program cannot work in `home` (TRDIR's one form, a DOS path) for
// `use`, or returns an empty text when it can. The reasons are a home that is
// not there (the drive table, the drive or the installation is missing: it says
// which, and what to do), one that is there but cannot be read, or, for a
// cycle, a folder it writes that cannot be written. Each folder is named with
// its host folder.
std::string home_trouble(const std::string& home, HomeUse use);

}  // namespace shared

#endif
