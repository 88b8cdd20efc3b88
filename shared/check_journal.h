// Keeps the journal of the check's rewrites in place (TRINDEX in list mode with
// a missing-message file). A topic file whose messages change only from some
// offset on gets its new tail written over the old one; the old tail is kept in
// a backup beside it (extension QVO) until the new one is on the disk, so that
// a run cut short leaves each topic file either as it was or as the whole run
// makes it.
//
// The journal is home\TRINDEX.QVJ, a binary text file of lines:
//
//   "T" TAB offset TAB length TAB backup TAB path
//                       the topic file `path` (`length` bytes) changes from
//                       `offset` on; `backup` holds its bytes from there
//   "L" TAB length TAB path
//                       the topic file's new length
//   "C"                 committed: every new tail is on the disk
//
// The T lines are written and synced, after the backups, before any topic file
// changes; the L lines and C are written once the new tails are synced. A line
// without its line feed was cut short by a kill and is ignored. A journal found
// by a later run (TRINDEX, TRUPDATE, TARVO) is recovered before anything else:
// without C, each topic file gets its old tail back from its backup; with C,
// each is cut to its new length and its index is removed (it may be half made).
// Then the backups are removed, and then the journal.
#ifndef CORVANE_SHARED_CHECK_JOURNAL_H
#define CORVANE_SHARED_CHECK_JOURNAL_H

#include <cstdint>
#include <string>
#include <vector>

#include "platform/stream.h"
#include "shared/home_files.h"
#include "shared/journal_lines.h"

namespace shared {

// recover() prints this on standard output.
inline constexpr const char kCheckRolledBackText[] =
    "Rolled back an interrupted TRINDEX rewrite.\n";
inline constexpr const char kCheckCompletedText[] = "Completed an interrupted TRINDEX rewrite.\n";

// Returns the journal's path in the home directory `home`.
std::string check_journal_path(const char* home);

// Describes one topic file changed in place.
struct TailChange {
  std::string path;              // the topic file
  std::string backup;            // its bytes from `offset` on, before the change
  std::int64_t offset = 0;       // where the change starts
  std::int64_t length = 0;       // the file's length before the change
  std::int64_t new_length = -1;  // and after it, once written
};

// Gives a topic file its old tail back: the backup's bytes are written at the
// offset, and the file is cut to its old length and synced. The backup must
// hold all of them. Returns 0, or -1 with errno.
int restore_tail(const TailChange& change);

// Recovers the journal that an earlier run left in `home`, if any, and says
// so in one line. A file that cannot be put right is reported with
// "ERROR: Writing to: %s.\n"; the journal is removed all the same, so that
// the home directory is never stuck.
shared::Recovery recover_check(const char* home);

// Keeps the journal of one run's rewrites in place.
class CheckJournal {
 public:
  // Starts the journal with a T line for each change, in one write and one
  // sync. Returns 0, or -1 with errno (and then there is no journal).
  int begin(const char* home, const std::vector<TailChange>& changes);
  // Writes each change's new length and the commit, in one write and one sync.
  // Returns 0, or -1 with errno.
  int commit(const std::vector<TailChange>& changes);
  // Ends the run's changes by removing the journal (the backups must be gone
  // first). Returns 0, or -1 with errno.
  int end();
  bool active() const { return !path_.empty(); }

 private:
  int write_synced(const std::string& lines);

  std::string path_;
  platform::Stream file_;
};

}  // namespace shared

#endif
