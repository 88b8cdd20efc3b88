// Keeps the journal of a TRUPDATE run: what the run changes in the home
// directory is kept on disk, so that a run cut short (killed, or ended by a
// status code) leaves every topic file, NEW_MESS.LOG and JOINED.TXT either as
// it was or as the whole run makes it.
//
// The journal is home\TRUPDATE.QVJ, a binary text file of lines, each
// written and synced before the change it announces:
//
//   "A" TAB length TAB path     the file is appended to; it was `length`
//                               bytes long before the run (-1: missing)
//   "R" TAB from TAB to         at the end, `from` (a complete work file)
//                               takes the place of `to` in one step
//   "D" TAB path                the directory is made by the run (a new
//                               topic's conference folder)
//   "C"                         committed: every file the run writes is
//                               complete and on the disk
//
// A line without its line feed was cut short by a kill and is ignored
// (nothing it announced has happened). A run that reaches its normal end
// writes "C", makes the replacements and removes the journal. A journal
// found by a later run (or by another tool that works on the home
// directory) is recovered before anything else: without "C" it is rolled
// back (files cut back to their lengths, created ones removed, work files
// removed, the directories it made removed when they are empty); with "C"
// the replacements still to do are made.
#ifndef CORVANE_SHARED_RUN_JOURNAL_H
#define CORVANE_SHARED_RUN_JOURNAL_H

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/stream.h"
#include "shared/home_files.h"
#include "shared/journal_lines.h"

namespace shared {

// recover() prints this on standard output.
inline constexpr const char kRunRolledBackText[] = "Rolled back an interrupted TRUPDATE run.\n";
inline constexpr const char kRunCompletedText[] = "Completed an interrupted TRUPDATE run.\n";

// Returns the journal's path in the home directory `home`.
std::string run_journal_path(const char* home);

// Recovers the journal that an earlier run left in `home`, if any, and
// says so in one line. A file that cannot be put back is reported with
// "ERROR: Writing to: %s.\n"; the journal is removed all the same, so that
// the home directory is never stuck.
shared::Recovery recover_run(const char* home);

// Holds a line of the journal, as noted and as read back.
struct Entry {
  char tag = 0;
  long long length = -1;  // A: the length before the run, -1 missing
  std::string first;      // A: the path; R: the work file
  std::string second;     // R: the file it replaces
};

// Keeps the journal of one run for the run's whole length.
class RunJournal {
 public:
  // Starts the journal of this run in `home` (an empty journal, synced).
  // Returns 0, or -1 with errno.
  int begin(const char* home);
  bool active() const { return !path_.empty(); }

  // Notes, before its first change in the run, that `path` is appended to. A
  // path noted before in the run is not noted again. Returns 0, or -1 (errno).
  int note_append(const char* path);

  // Notes, before `from` is created, that it takes the place of `to` at the end
  // of the run. A pair noted before is not noted again. Returns 0, or -1
  // (errno).
  int note_replace(const char* from, const char* to);

  // Notes, before it is made, that the directory `path` is made by the run
  // (nothing is noted when it is there already). Returns 0, or -1 (errno).
  int note_directory(const char* path);

  // Between these two, notes are collected and written with one write and one
  // sync at end_notes, so a run that knows its files up front syncs once for
  // all of them, still before its first change. end_notes returns 0, or -1
  // (errno) when they could not be written.
  void begin_notes();
  int end_notes();

  // Ends the run normally, once everything it wrote is flushed, synced and
  // closed: "C" is written and synced, the replacements are made, and the
  // journal is removed. Returns 0, or -1 with errno and `failed` naming the
  // file that could not be written or replaced (the journal then stays,
  // committed, for the next run to complete).
  int commit(std::string* failed);

  // Ends the run early: its changes are rolled back now, silently, and the
  // journal is removed. The run's own streams must be closed first. It does
  // nothing when no journal is active.
  void abandon();

 private:
  int write_line(const std::string& line);
  void forget();

  std::string path_;
  platform::Stream file_;
  std::vector<Entry> entries_;
  std::set<std::string, std::less<>> appended_;
  std::set<std::pair<std::string, std::string>> replaced_;
  bool collecting_ = false;
  std::string pending_;  // notes collected, not yet written
};

}  // namespace shared

#endif
