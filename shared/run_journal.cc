#include "shared/run_journal.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string_view>
#include <vector>

#include "platform/dos.h"
#include "shared/tool_frame.h"

namespace journal {
namespace {

constexpr char kAppendTag = 'A';
constexpr char kReplaceTag = 'R';
constexpr char kCommitTag = 'C';
constexpr long long kMissing = -1;

struct Entry {
  char tag = 0;
  long long length = kMissing;  // A
  std::string first;            // A: the path; R: the work file
  std::string second;           // R: the file it replaces
};

// The journal of this run.
struct JournalState {
  std::string path;
  dos::Stream file;
  std::vector<Entry> entries;
  std::set<std::string, std::less<>> appended;
  std::set<std::pair<std::string, std::string>> replaced;
  bool collecting = false;
  std::string pending;  // notes collected, not yet written
};

JournalState state;

int write_line(const std::string& line) {
  if (state.collecting) {
    state.pending += line;
    return 0;
  }
  state.file.write(line.data(), line.size());
  if (state.file.error() || state.file.sync() != 0) return -1;
  return 0;
}

// A file's length, or kMissing. False for a directory (nothing to note).
bool file_length(const char* path, long long* length) {
  dos::FileStatus status;
  if (dos::file_status(path, &status) != 0) {
    *length = kMissing;
    return true;
  }
  if (status.attributes & dos::kAttrDirectory) return false;
  *length = status.size;
  return true;
}

// Cuts an appended file back to its length before the run (a file the run
// created is removed). False when that fails.
bool cut_back(const Entry& e) {
  long long now = 0;
  if (!file_length(e.first.c_str(), &now) || now == kMissing) return true;
  if (e.length == kMissing) return dos::remove_file(e.first.c_str()) == 0;
  if (now <= e.length) return true;
  dos::Stream file;
  if (file.open(e.first.c_str(), "r+b") != 0) return false;
  bool cut = file.truncate(e.length) == 0;
  return file.close() == 0 && cut;
}

bool remove_work_file(const Entry& e) {
  return !dos::path_exists(e.first.c_str()) || dos::remove_file(e.first.c_str()) == 0;
}

bool make_replacement(const Entry& e) {
  return !dos::path_exists(e.first.c_str()) || dos::replace_file(e.first.c_str(), e.second.c_str()) == 0;
}

// Rolls the entries back, the last first; reports what cannot be put back
// when `report` is set.
void roll_back(const std::vector<Entry>& entries, bool report) {
  for (auto e = entries.rbegin(); e != entries.rend(); ++e) {
    bool done = e->tag == kAppendTag ? cut_back(*e) : e->tag == kReplaceTag ? remove_work_file(*e) : true;
    if (!done && report) std::printf(frame::kWritingToText, e->first.c_str());
  }
}

// The complete lines of a journal; false when it cannot be read.
bool read_entries(const std::string& path, std::vector<Entry>* entries, bool* committed) {
  dos::Stream file;
  if (file.open(path.c_str(), "rb") != 0) return false;
  std::string text;
  char chunk[1024];
  std::size_t got;
  while ((got = file.read(chunk, sizeof chunk)) > 0) text.append(chunk, got);
  if (file.error()) return false;
  *committed = false;
  std::size_t from = 0;
  for (std::size_t end; (end = text.find('\n', from)) != std::string::npos; from = end + 1) {
    std::string_view line(text.data() + from, end - from);
    std::size_t tab1 = line.find('\t');
    std::size_t tab2 = tab1 == std::string_view::npos ? tab1 : line.find('\t', tab1 + 1);
    if (line.size() == 1 && line[0] == kCommitTag) {
      *committed = true;
      continue;
    }
    if (line.size() < 2 || tab1 != 1 || tab2 == std::string_view::npos) continue;
    Entry e;
    e.tag = line[0];
    std::string_view a = line.substr(2, tab2 - 2);
    std::string_view b = line.substr(tab2 + 1);
    if (e.tag == kAppendTag) {
      std::string number(a);
      char* stop = nullptr;
      e.length = std::strtoll(number.c_str(), &stop, 10);
      if (number.empty() || *stop != '\0') continue;
      e.first = std::string(b);
    } else if (e.tag == kReplaceTag) {
      e.first = std::string(a);
      e.second = std::string(b);
    } else {
      continue;
    }
    entries->push_back(std::move(e));
  }
  return true;
}

void forget() {
  if (state.file.is_open()) state.file.close();
  state.entries.clear();
  state.appended.clear();
  state.replaced.clear();
  state.collecting = false;
  state.pending.clear();
  state.path.clear();
}

}  // namespace

std::string journal_path(const char* home) { return std::string(home) + '\\' + kJournalName; }

Recovery recover(const char* home) {
  std::string path = journal_path(home);
  if (!dos::path_exists(path.c_str())) return Recovery::kNone;
  std::vector<Entry> entries;
  bool committed = false;
  if (!read_entries(path, &entries, &committed)) {
    std::printf(frame::kReadingFromText, path.c_str());
    return Recovery::kNone;
  }
  if (committed) {
    for (const Entry& e : entries) {
      if (e.tag == kReplaceTag && !make_replacement(e)) std::printf(frame::kWritingToText, e.second.c_str());
    }
  } else {
    roll_back(entries, true);
  }
  dos::remove_file(path.c_str());
  std::printf("%s", committed ? kCompletedText : kRolledBackText);
  return committed ? Recovery::kCompleted : Recovery::kRolledBack;
}

int begin(const char* home) {
  forget();
  state.path = journal_path(home);
  if (state.file.open(state.path.c_str(), "wbx") != 0 || state.file.sync() != 0) {
    int error = errno;
    forget();
    errno = error;
    return -1;
  }
  return 0;
}

bool active() { return !state.path.empty(); }

int note_append(const char* path) {
  if (!active() || state.appended.contains(std::string_view(path))) return 0;
  Entry e;
  e.tag = kAppendTag;
  e.first = path;
  if (!file_length(path, &e.length)) return 0;
  if (write_line(std::string(1, kAppendTag) + '\t' + std::to_string(e.length) + '\t' + path + '\n') != 0) {
    return -1;
  }
  state.appended.emplace(path);
  state.entries.push_back(std::move(e));
  return 0;
}

int note_replace(const char* from, const char* to) {
  if (!active() || state.replaced.contains({from, to})) return 0;
  Entry e;
  e.tag = kReplaceTag;
  e.first = from;
  e.second = to;
  if (write_line(std::string(1, kReplaceTag) + '\t' + from + '\t' + to + '\n') != 0) return -1;
  state.replaced.emplace(from, to);
  state.entries.push_back(std::move(e));
  return 0;
}

void begin_notes() {
  if (active()) state.collecting = true;
}

int end_notes() {
  if (!state.collecting) return 0;
  state.collecting = false;
  std::string notes;
  notes.swap(state.pending);
  return notes.empty() ? 0 : write_line(notes);
}

int commit(std::string* failed) {
  if (!active()) return 0;
  if (write_line(std::string(1, kCommitTag) + '\n') != 0 || state.file.close() != 0) {
    // Not committed: the run is undone now rather than by the next one.
    int error = errno;
    if (failed != nullptr) *failed = state.path;
    abandon();
    errno = error;
    return -1;
  }
  for (const Entry& e : state.entries) {
    if (e.tag == kReplaceTag && !make_replacement(e)) {
      if (failed != nullptr) *failed = e.second;
      int error = errno;
      forget();
      errno = error;
      return -1;
    }
  }
  dos::remove_file(state.path.c_str());
  forget();
  return 0;
}

void abandon() {
  if (!active()) return;
  if (state.file.is_open()) state.file.close();
  roll_back(state.entries, false);
  dos::remove_file(state.path.c_str());
  forget();
}

}  // namespace journal
