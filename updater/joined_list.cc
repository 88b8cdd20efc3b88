#include "updater/joined_list.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/dos.h"
#include "shared/text_utils.h"
#include "shared/tool_frame.h"
#include "shared/run_journal.h"
#include "updater/topic_updater.h"

namespace joined {
namespace {

constexpr char kRewriteLetter = 'o';
constexpr char kRewriteMode[] = "wb";
constexpr char kAppendMode[] = "ab";
// JOINED.TXT is written under this extension first, beside the old file.
constexpr char kTemporaryExtension[] = "$$$";

// What the lookups of one topic file path have found so far. The table only
// grows during a run, so the first line that contains a path stays the
// first; a path that no line contains yet is searched again only in the
// lines added since.
struct PathLookup {
  std::size_t scanned = 0;  // lines searched so far
  long line = -1;           // first usable line containing the path, or -1
  bool usable = false;      // that line gave all four fields
  bool directory_made = false;
  JoinedRecord record = {};
};

struct StringHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

// The joined list of the program.
struct JoinedState {
  std::vector<std::string> lines;
  int changes = 0;
  JoinedRecord record = {};
  std::unordered_map<std::string, PathLookup, StringHash, std::equal_to<>> lookups;
};

JoinedState state;

void copy_text(char* out, std::size_t size, const char* text) {
  std::snprintf(out, size, "%s", text);
}

void set_fopen_mode(JoinedRecord* record, char letter) {
  bool rewrite = std::tolower(static_cast<unsigned char>(letter)) == kRewriteLetter;
  copy_text(record->fopen_mode, sizeof record->fopen_mode, rewrite ? kRewriteMode : kAppendMode);
}

// Reads a line into a record.
LineParse parse_record(const std::string& line, JoinedRecord* record) {
  LineFields fields;
  LineParse parse = parse_line(line, &fields);
  if (parse != LineParse::kRecord) return parse;
  *record = {};
  copy_text(record->conference, sizeof record->conference, fields.conference.c_str());
  copy_text(record->topic, sizeof record->topic, fields.topic.c_str());
  copy_text(record->path, sizeof record->path, fields.path.c_str());
  set_fopen_mode(record, fields.mode_letter);
  return LineParse::kRecord;
}

// Goes on with the search of one path through the lines not yet searched.
void continue_search(const char* topic_path, PathLookup* lookup) {
  std::vector<std::string>& lines = state.lines;
  while (lookup->line < 0 && lookup->scanned < lines.size()) {
    std::size_t at = lookup->scanned++;
    if (std::strstr(lines[at].c_str(), topic_path) == nullptr) continue;
    LineParse parse = parse_record(lines[at], &lookup->record);
    if (parse == LineParse::kPathTooLong) continue;
    lookup->line = static_cast<long>(at);
    lookup->usable = parse == LineParse::kRecord;
  }
}

const JoinedRecord* use_lookup(PathLookup* lookup, bool make_directory = true) {
  if (lookup->line < 0 || !lookup->usable) return nullptr;
  if (make_directory && !lookup->directory_made) {
    make_topic_directory(lookup->record.path);
    lookup->directory_made = true;
  }
  state.record = lookup->record;
  return &state.record;
}

bool by_topic_field(const std::string& a, const std::string& b) {
  return std::strncmp(a.c_str(), b.c_str(), kTopicFieldWidth) < 0;
}

// Ends the run after a failed write of the new list; the old JOINED.TXT
// stays in place.
[[noreturn]] void end_on_write_error(dos::Stream& file, const char* temporary) {
  int error = errno;
  frame::report_write_failure(frame::joined_path());
  file.clear_error();
  file.close();
  dos::remove_file(temporary);
  journal::abandon();
  frame::fatal_exit(error == frame::kDiskFullErrno ? updater::kStatusDiskFull : updater::kStatusWriteFailed, 0);
}

// Ends the run when the new list cannot be created or put in place.
[[noreturn]] void end_on_create_error(const char* temporary) {
  int error = errno;
  dos::remove_file(temporary);
  std::printf(frame::kWritingToText, frame::joined_path());
  journal::abandon();
  frame::fatal_exit(updater::kStatusWriteFailed, static_cast<short>(error));
}

}  // namespace

int load_joined_list() {
  state.lookups.clear();
  state.changes = 0;
  state.record = {};
  // A list that is there but cannot be read would be replaced by this
  // run's additions alone: the caller ends the run.
  return read_joined_file(frame::joined_path(), &state.lines);
}

const std::vector<std::string>& joined_lines() { return state.lines; }

namespace {

const JoinedRecord* search(const char* topic_path, bool make_directory) {
  auto found = state.lookups.find(std::string_view(topic_path));
  if (found == state.lookups.end()) {
    try {
      found = state.lookups.emplace(topic_path, PathLookup{}).first;
    } catch (const std::bad_alloc&) {
      PathLookup once;  // no room to remember it: search this once
      continue_search(topic_path, &once);
      return use_lookup(&once, make_directory);
    }
  }
  continue_search(topic_path, &found->second);
  return use_lookup(&found->second, make_directory);
}

}  // namespace

const JoinedRecord* find_joined_record(const char* topic_path) { return search(topic_path, true); }

const JoinedRecord* peek_joined_record(const char* topic_path) { return search(topic_path, false); }

const JoinedRecord* add_joined_record(const index_file::MessageRecord& descriptor) {
  try {
    state.lines.push_back(
        format_line(descriptor.conference, descriptor.topic, kAddedModeLetter, descriptor.topic_path));
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  ++state.changes;

  state.record = {};
  copy_text(state.record.conference, sizeof state.record.conference, descriptor.conference);
  copy_text(state.record.topic, sizeof state.record.topic, descriptor.topic);
  copy_text(state.record.path, sizeof state.record.path, descriptor.topic_path);
  copy_text(state.record.fopen_mode, sizeof state.record.fopen_mode, kAppendMode);
  make_topic_directory(state.record.path);
  // A path whose first line cannot be read is found in the line added for
  // it from now on: the topic's next message must not add another.
  if (auto lookup = state.lookups.find(std::string_view(descriptor.topic_path));
      lookup != state.lookups.end() && lookup->second.line >= 0 && !lookup->second.usable) {
    lookup->second.line = static_cast<long>(state.lines.size() - 1);
    lookup->second.usable = true;
    lookup->second.record = state.record;
    lookup->second.directory_made = true;
  }
  return &state.record;
}

std::string joined_temporary_path() {
  std::string temporary(frame::joined_path());
  std::size_t dot = temporary.rfind('.');
  temporary.resize(dot == std::string::npos ? temporary.size() : dot);
  temporary += '.';
  temporary += kTemporaryExtension;
  return temporary;
}

int write_joined_list(std::string* written) {
  if (state.changes == 0) return 0;
  std::stable_sort(state.lines.begin(), state.lines.end(), by_topic_field);
  state.lookups.clear();  // line numbers changed

  std::string temporary = joined_temporary_path();
  dos::Stream file;
  if (file.open(temporary.c_str(), "wx") != 0) end_on_create_error(temporary.c_str());
  for (const std::string& line : state.lines) {
    file.write(line.data(), line.size());
    file.write("\n", 1);
    if (file.error()) end_on_write_error(file, temporary.c_str());
  }
  // A full disk often shows only when the last block goes out.
  if (file.sync() != 0 || file.error()) end_on_write_error(file, temporary.c_str());
  if (file.close() != 0) end_on_write_error(file, temporary.c_str());
  if (written != nullptr) *written = temporary;
  return 1;
}

int save_joined_list() {
  std::string temporary;
  if (write_joined_list(&temporary) == 0) return 0;
  if (dos::replace_file(temporary.c_str(), frame::joined_path()) != 0) end_on_create_error(temporary.c_str());
  return 0;
}

void make_topic_directory(const char* topic_path) {
  char directory[kPathSize];
  if (std::strlen(topic_path) >= sizeof directory) return;
  std::strcpy(directory, topic_path);
  char* last = std::strrchr(directory, '\\');
  if (last == nullptr) return;
  *last = '\0';
  dos::make_dir(directory);
}

int joined_line_count() { return static_cast<int>(state.lines.size()); }

int joined_change_count() { return state.changes; }

}  // namespace joined
