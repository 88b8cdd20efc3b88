// These are TRCLEAN's steps: the captures of TRNEW move to TROLD, the filtered
// session capture is kept as TROLD\RECOVER.TXT, and the work files (extensions
// beginning with QV) are removed from TRNEW.
//
// Every step prints its record before the operation it announces. A capture
// that stays in TRNEW (its move failed, or its path does not fit its 65
// characters) is named, with the reason on standard error, and the run ends
// with a status line, because a filed capture left in TRNEW would be filed
// again by the next cycle. A work file that cannot be removed is passed over,
// as the design has it.
#ifndef CORVANE_CLEANUP_CLEANUP_H
#define CORVANE_CLEANUP_CLEANUP_H

#include <string>
#include <vector>

#include "cleanup/trclean_status.h"
#include "shared/status_words.h"
#include "shared/tool_frame.h"

namespace cleanup {

// TRCLEAN prints this for each capture that stays in TRNEW.
inline constexpr char kNotArchivedText[] = "ERROR: Not archived, left in TRNEW: %s.\n";

// TRCLEAN moves or removes files whose paths are at most this long.
constexpr int kPathMax = 65;

// The buffers have room for the home directory, a separator, a five-letter
// subdirectory, a separator and a five-character search pattern.
constexpr int kDirBufferSize = shared::kHomeMax + 7 + 1;
constexpr int kPatternBufferSize = kDirBufferSize + 5;

// Holds the two directories of a cycle, "<home>\TRNEW\" and "<home>\TROLD\",
// both in upper case.
struct CleanDirs {
  char new_dir[kDirBufferSize];
  char old_dir[kDirBufferSize];
};

// Forms the two directories from the home directory (at most
// shared::kHomeMax characters, as locate_home gives it).
void make_clean_dirs(const char* home, CleanDirs* dirs);

// Records what a run could not archive: each capture left in TRNEW, with the
// errno of its failed move (-1 for a path too long).
struct LeftInPlace {
  std::vector<std::string> paths;
  int first_error = 0;
  void add(const std::string& path, int error);
};

// Moves every ordinary file of the new directory that matches the 8.3
// pattern (such as "*.TXT") to the old directory, replacing the file of the
// same name there; prints "From: %s\n  To: %s\n\n" for each. A file that
// stays is named and noted in *left.
void move_matching(const CleanDirs& dirs, const char* pattern, LeftInPlace* left);

// Moves <new>SESSION.QVF to <old>RECOVER.TXT when it exists, and notes it in
// *left when it stays. Returns true when there is no SESSION.QVF left in TRNEW.
bool keep_session_capture(const CleanDirs& dirs, LeftInPlace* left);

// Deletes every ordinary file of the new directory that matches the 8.3
// pattern, except the name `keep` (if any), and prints "Remove: %s\n" for each.
void remove_matching(const CleanDirs& dirs, const char* pattern, const char* keep = nullptr);

// Runs the whole end of the cycle in its order: *.TXT and *.??$ are moved, the
// session capture is kept, and *.QV* is removed (SESSION.QVF only once it is
// kept, because it holds what the session kept). Returns the status to end
// with: 0, or kStatusNotArchived with the first failed move's errno (-1 for a
// path too long) when a capture stays in TRNEW.
shared::ToolStatus clean_up(const char* home);

}  // namespace cleanup

#endif
