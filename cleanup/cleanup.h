// TRCLEAN's steps: the captures of TRNEW move to TROLD, the filtered
// session capture is kept as TROLD\RECOVER.TXT, and the work files
// (extensions beginning with QV) are removed from TRNEW.
//
// Every step prints its record before the operation it announces and
// ignores the operation's result. A path that does not fit its 65
// characters is reported and its file left where it is.
#ifndef CORVANE_CLEANUP_CLEANUP_H
#define CORVANE_CLEANUP_CLEANUP_H

#include "shared/tool_frame.h"

namespace cleanup {

// Longest path of a file that TRCLEAN moves or removes.
constexpr int kPathMax = 65;

// Room for the home directory, a separator, a five-letter subdirectory,
// a separator and a five-character search pattern.
constexpr int kDirBufferSize = frame::kHomeMax + 7 + 1;
constexpr int kPatternBufferSize = kDirBufferSize + 5;

// The two directories of a cycle, "<home>\TRNEW\" and "<home>\TROLD\",
// both in upper case.
struct CleanDirs {
  char new_dir[kDirBufferSize];
  char old_dir[kDirBufferSize];
};

// Forms the two directories from the home directory (at most
// frame::kHomeMax characters, as locate_home gives it).
void make_clean_dirs(const char* home, CleanDirs* dirs);

// Moves every ordinary file of the new directory that matches the 8.3
// pattern (such as "*.TXT") to the old directory, replacing the file of the
// same name there; prints "From: %s\n  To: %s\n\n" for each.
void move_matching(const CleanDirs& dirs, const char* pattern);

// Moves <new>SESSION.QVF to <old>RECOVER.TXT when it exists.
void keep_session_capture(const CleanDirs& dirs);

// Deletes every ordinary file of the new directory that matches the 8.3
// pattern; prints "Remove: %s\n" for each.
void remove_matching(const CleanDirs& dirs, const char* pattern);

// The whole cycle's end in its order: *.TXT and *.??$ moved, the session
// capture kept, *.QV* removed.
void clean_up(const char* home);

}  // namespace cleanup

#endif
