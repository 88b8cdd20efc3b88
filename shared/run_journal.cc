/*
 * Makes a run's file changes undoable until its commit line is on disk, and only completable after
 * that. RunJournal notes an intended change in the journal file and in entries_ before the caller
 * makes it; commit and abandon work from that memory, while recover_run rebuilds the same entries
 * from the file. Both ways share the same undo and replace helpers, which accept steps already
 * done. The order is begin, notes, changes, then commit or abandon.
 */
#include "shared/run_journal.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "platform/dos.h"
#include "shared/home_files.h"
#include "shared/journal_lines.h"
#include "shared/tool_frame.h"

namespace shared {
namespace {

constexpr char kAppendTag = 'A';
constexpr char kReplaceTag = 'R';
constexpr char kCommitTag = 'C';
constexpr char kDirectoryTag = 'D';
constexpr long long kMissing = -1;

// Gets a file's length, or kMissing. Returns false for a directory (there is
// nothing to note).
bool file_length(const char* path, long long* length) {
  platform::FileStatus status;
  if (platform::file_status(path, &status) != 0) {
    *length = kMissing;
    return true;
  }
  if (status.attributes & platform::kAttrDirectory) return false;
  *length = status.size;
  return true;
}

// Cuts an appended file back to its length before the run (a file the run
// created is removed). Returns false when that fails.
bool cut_back(const Entry& e) {
  long long now = 0;
  // A missing file, or a directory at that path, leaves nothing to cut.
  if (!file_length(e.first.c_str(), &now) || now == kMissing) return true;
  if (e.length == kMissing) return platform::remove_file(e.first.c_str()) == 0;
  // Truncating a shorter file would lengthen it, so only growth is undone: noted at 5 and now 12
  // bytes, it goes back to 5. A repeated rollback stops here.
  if (now <= e.length) return true;
  platform::Stream file;
  if (file.open(e.first.c_str(), "r+b") != 0) return false;
  bool cut = file.truncate(e.length) == 0;
  // The close comes first in the test so that it happens even when the truncation failed.
  return file.close() == 0 && cut;
}

// Removes a directory the run made, unless something else is in it.
bool remove_made_directory(const Entry& e) {
  platform::FileStatus status;
  if (platform::file_status(e.first.c_str(), &status) == 0 &&
      (status.attributes & platform::kAttrDirectory) != 0) {
    // The result is ignored because a directory that still holds something is meant to stay.
    platform::remove_dir(e.first.c_str());
  }
  return true;
}

// A missing work file counts as done: the run may have ended between the note and the file's
// creation.
bool remove_work_file(const Entry& e) {
  return !platform::path_exists(e.first.c_str()) || platform::remove_file(e.first.c_str()) == 0;
}

// A missing work file is taken as a replacement already made, so completing a half-finished commit
// again passes over the finished pairs.
bool make_replacement(const Entry& e) {
  return !platform::path_exists(e.first.c_str()) ||
         platform::replace_file(e.first.c_str(), e.second.c_str()) == 0;
}

// Rolls the entries back, the last first; reports what cannot be put back
// when `report` is set.
void roll_back(const std::vector<Entry>& entries, bool report) {
  // Going backwards removes files noted after their directory before that directory is tried,
  // which must be empty to go.
  for (auto e = entries.rbegin(); e != entries.rend(); ++e) {
    bool done = e->tag == kAppendTag      ? cut_back(*e)
                : e->tag == kReplaceTag   ? remove_work_file(*e)
                : e->tag == kDirectoryTag ? remove_made_directory(*e)
                                          : true;
    if (!done && report) std::printf(shared::kWritingToText, e->first.c_str());
  }
}

// Parses the entry of a line (without its line feed); returns false for a line
// that holds none.
bool parse_entry(std::string_view line, Entry* e) {
  // This form has one tab only, so it is handled before the split at two tabs; an empty path is no
  // entry.
  if (line.size() > 2 && line[0] == kDirectoryTag && line[1] == '\t') {
    e->tag = kDirectoryTag;
    e->first = std::string(line.substr(2));
    return true;
  }
  std::size_t tab1 = line.find('\t');
  std::size_t tab2 = tab1 == std::string_view::npos ? tab1 : line.find('\t', tab1 + 1);
  if (line.size() < 2 || tab1 != 1 || tab2 == std::string_view::npos) return false;
  e->tag = line[0];
  // For "A", tab, "5", tab, path, the tabs are at 1 and 3: a is the one character at 2, and b
  // starts at 4.
  std::string_view a = line.substr(2, tab2 - 2);
  std::string_view b = line.substr(tab2 + 1);
  if (e->tag == kAppendTag) {
    std::string number(a);
    char* stop = nullptr;
    e->length = std::strtoll(number.c_str(), &stop, 10);
    // Rejects "5x", where parsing stops at the x, and an empty length, which would otherwise read
    // as 0 and cut the file to nothing.
    if (number.empty() || *stop != '\0') return false;
    e->first = std::string(b);
  } else if (e->tag == kReplaceTag) {
    e->first = std::string(a);
    e->second = std::string(b);
  } else {
    return false;
  }
  return true;
}

// Reads the entries of a journal; returns false when it cannot be read.
bool read_entries(const std::string& path, std::vector<Entry>* entries, bool* committed) {
  return shared::read(path, kCommitTag, committed, [entries](std::string_view line) {
    Entry e;
    if (parse_entry(line, &e)) entries->push_back(std::move(e));
  });
}

}  // namespace

std::string run_journal_path(const char* home) {
  return shared::dos_join(home, shared::kUpdateJournalName);
}

shared::Recovery recover_run(const char* home) {
  std::string path = run_journal_path(home);
  if (!platform::path_exists(path.c_str())) return shared::Recovery::kNone;
  std::vector<Entry> entries;
  bool committed = false;
  if (!read_entries(path, &entries, &committed)) {
    std::printf(shared::kReadingFromText, path.c_str());
    return shared::Recovery::kNone;
  }
  if (committed) {
    // Appended files and new directories are already as the run wants them, so only replacements
    // remain.
    for (const Entry& e : entries) {
      if (e.tag == kReplaceTag && !make_replacement(e))
        std::printf(shared::kWritingToText, e.second.c_str());
    }
  } else {
    roll_back(entries, true);
  }
  // Removed last, so that a recovery cut short finds the journal again and can be repeated.
  platform::remove_file(path.c_str());
  std::printf("%s", committed ? kRunCompletedText : kRunRolledBackText);
  return committed ? shared::Recovery::kCompleted : shared::Recovery::kRolledBack;
}

// Outside collecting, success means that the line is synced, and the caller may then make the
// change it announces.
int RunJournal::write_line(const std::string& line) {
  if (collecting_) {
    pending_ += line;
    return 0;
  }
  file_.write(line.data(), line.size());
  if (file_.error() || file_.sync() != 0) return -1;
  return 0;
}

// Emptying path_ is what makes active() false; the journal file on disk is not touched.
void RunJournal::forget() {
  if (file_.is_open()) file_.close();
  entries_.clear();
  appended_.clear();
  replaced_.clear();
  collecting_ = false;
  pending_.clear();
  path_.clear();
}

int RunJournal::begin(const char* home) {
  forget();
  path_ = run_journal_path(home);
  // The "x" asks for a new file only, so a journal left by an earlier run is not overwritten and
  // has to be recovered first.
  if (file_.open(path_.c_str(), "wbx") != 0 || file_.sync() != 0) {
    // Saved because the cleanup closes the file and may change errno.
    int error = errno;
    forget();
    errno = error;
    return -1;
  }
  return 0;
}

int RunJournal::note_append(const char* path) {
  // A second note would record a length that includes the run's own additions. Without an active
  // journal the notes succeed and do nothing.
  if (!active() || appended_.contains(std::string_view(path))) return 0;
  Entry e;
  e.tag = kAppendTag;
  e.first = path;
  if (!file_length(path, &e.length)) return 0;
  if (write_line(std::string(1, kAppendTag) + '\t' + std::to_string(e.length) + '\t' + path +
                 '\n') != 0) {
    return -1;
  }
  // Remembered only once the line is accepted, so a failed note can be tried again.
  appended_.emplace(path);
  entries_.push_back(std::move(e));
  return 0;
}

int RunJournal::note_replace(const char* from, const char* to) {
  if (!active() || replaced_.contains({from, to})) return 0;
  Entry e;
  e.tag = kReplaceTag;
  e.first = from;
  e.second = to;
  if (write_line(std::string(1, kReplaceTag) + '\t' + from + '\t' + to + '\n') != 0) return -1;
  replaced_.emplace(from, to);
  entries_.push_back(std::move(e));
  return 0;
}

int RunJournal::note_directory(const char* path) {
  // A directory that was there before must not be noted, or a rollback could remove it when empty.
  if (!active() || platform::path_exists(path)) return 0;
  if (write_line(std::string(1, kDirectoryTag) + '\t' + path + '\n') != 0) return -1;
  Entry e;
  e.tag = kDirectoryTag;
  e.first = path;
  entries_.push_back(std::move(e));
  return 0;
}

void RunJournal::begin_notes() {
  if (active()) collecting_ = true;
}

int RunJournal::end_notes() {
  if (!collecting_) return 0;
  // Cleared before the write, since write_line would otherwise put the notes back into pending_.
  collecting_ = false;
  std::string notes;
  notes.swap(pending_);
  return notes.empty() ? 0 : write_line(notes);
}

int RunJournal::commit(std::string* failed) {
  if (!active()) return 0;
  // This is the turning point: until the line is synced and the file closed the run is undone,
  // afterwards it only goes forward.
  if (write_line(std::string(1, kCommitTag) + '\n') != 0 || file_.close() != 0) {
    // The run has not committed, so it is undone now rather than by the next
    // one.
    int error = errno;
    if (failed != nullptr) *failed = path_;
    abandon();
    errno = error;
    return -1;
  }
  for (const Entry& e : entries_) {
    if (e.tag == kReplaceTag && !make_replacement(e)) {
      if (failed != nullptr) *failed = e.second;
      int error = errno;
      // Drops the state in memory only; the committed journal stays on disk, and recover_run makes
      // the remaining replacements.
      forget();
      errno = error;
      return -1;
    }
  }
  platform::remove_file(path_.c_str());
  forget();
  return 0;
}

void RunJournal::abandon() {
  if (!active()) return;
  if (file_.is_open()) file_.close();
  roll_back(entries_, false);
  // Follows the rollback, so a kill in between still leaves the journal for recover_run.
  platform::remove_file(path_.c_str());
  forget();
}

}  // namespace shared
