// Lists the files a cycle reads and makes by their places in the home, so that a directory standing
// in the place of one is found before the cycle starts, instead of stopping the cycle halfway with
// a reason that names another file.
#ifndef CORVANE_SESSION_CYCLE_FILES_H
#define CORVANE_SESSION_CYCLE_FILES_H

#include <string>

#include "session/cycle.h"

namespace session {

// Returns the DOS path of the first file a cycle reads or makes that is a directory instead, or an
// empty text. The files are: in TRNEW, each capture with its intake copy, the tools' work files
// (.QVI, .QVF, .QVX, .QVU) and the check's report; in TROLD, the archived captures and RECOVER.TXT;
// in the home, JOINED.TXT, NEW_MESS.LOG, MISSING.TXT, the cycle's journal and its log.
std::string directory_in_place_of_a_file(const HomePaths& paths);

}  // namespace session

#endif
