#include "updater/joined_list.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include "platform/dos.h"

namespace updater {
namespace {

constexpr char kRewriteLetter = 'o';
constexpr char kRewriteMode[] = "wb";
constexpr char kAppendMode[] = "ab";
// JOINED.TXT is written under this extension first, beside the old file.
constexpr char kTemporaryExtension[] = "$$$";

void copy_text(char* out, std::size_t size, const char* text) {
  std::snprintf(out, size, "%s", text);
}

void set_fopen_mode(JoinedRecord* record, char letter) {
  bool rewrite = std::tolower(static_cast<unsigned char>(letter)) == kRewriteLetter;
  copy_text(record->fopen_mode, sizeof record->fopen_mode, rewrite ? kRewriteMode : kAppendMode);
}

// Reads a line into a record.
format::LineParse parse_record(const std::string& line, JoinedRecord* record) {
  format::LineFields fields;
  format::LineParse parse = format::parse_line(line, &fields);
  if (parse != format::LineParse::kRecord) return parse;
  *record = {};
  copy_text(record->conference, sizeof record->conference, fields.conference.c_str());
  copy_text(record->topic, sizeof record->topic, fields.topic.c_str());
  copy_text(record->path, sizeof record->path, fields.path.c_str());
  set_fopen_mode(record, fields.mode_letter);
  return format::LineParse::kRecord;
}

bool by_topic_field(const std::string& a, const std::string& b) {
  return std::strncmp(a.c_str(), b.c_str(), format::kTopicFieldWidth) < 0;
}

// Removes the new list's file so that a failed write does not leave it behind.
Written give_up(Written why, platform::Stream& file, const std::string& temporary) {
  int error = errno;
  file.clear_error();
  file.close();
  platform::remove_file(temporary.c_str());
  errno = error;
  return why;
}

}  // namespace

int JoinedList::load(const char* path) {
  path_ = path;
  lookups_.clear();
  changes_ = 0;
  record_ = {};
  // A list that is there but cannot be read would be replaced by this
  // run's additions alone: the caller ends the run.
  return format::read_joined_file(path, &lines_);
}

// Continues the search for one path through the lines not yet searched.
void JoinedList::continue_search(const char* topic_path, PathLookup* lookup) const {
  while (lookup->line < 0 && lookup->scanned < lines_.size()) {
    std::size_t at = lookup->scanned++;
    if (std::strstr(lines_[at].c_str(), topic_path) == nullptr) continue;
    format::LineParse parse = parse_record(lines_[at], &lookup->record);
    if (parse == format::LineParse::kPathTooLong) continue;
    lookup->line = static_cast<long>(at);
    lookup->usable = parse == format::LineParse::kRecord;
  }
}

const JoinedRecord* JoinedList::use_lookup(PathLookup* lookup, bool make_directory) {
  if (lookup->line < 0 || !lookup->usable) return nullptr;
  if (make_directory && !lookup->directory_made) {
    make_topic_directory(lookup->record.path);
    lookup->directory_made = true;
  }
  record_ = lookup->record;
  return &record_;
}

const JoinedRecord* JoinedList::search(const char* topic_path, bool make_directory) {
  auto found = lookups_.find(std::string_view(topic_path));
  if (found == lookups_.end()) {
    try {
      found = lookups_.emplace(topic_path, PathLookup{}).first;
    } catch (const std::bad_alloc&) {
      PathLookup once;  // no room to remember it: search this once
      continue_search(topic_path, &once);
      return use_lookup(&once, make_directory);
    }
  }
  continue_search(topic_path, &found->second);
  return use_lookup(&found->second, make_directory);
}

const JoinedRecord* JoinedList::add(const format::MessageRecord& descriptor) {
  try {
    lines_.push_back(format::format_line(descriptor.conference, descriptor.topic,
                                         format::kAddedModeLetter, descriptor.topic_path));
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  ++changes_;

  record_ = {};
  copy_text(record_.conference, sizeof record_.conference, descriptor.conference);
  copy_text(record_.topic, sizeof record_.topic, descriptor.topic);
  copy_text(record_.path, sizeof record_.path, descriptor.topic_path);
  copy_text(record_.fopen_mode, sizeof record_.fopen_mode, kAppendMode);
  make_topic_directory(record_.path);
  // From now on, a path whose first line cannot be read is found in the line
  // added for it, so that the topic's next message does not add another.
  if (auto lookup = lookups_.find(std::string_view(descriptor.topic_path));
      lookup != lookups_.end() && lookup->second.line >= 0 && !lookup->second.usable) {
    lookup->second.line = static_cast<long>(lines_.size() - 1);
    lookup->second.usable = true;
    lookup->second.record = record_;
    lookup->second.directory_made = true;
  }
  return &record_;
}

std::string JoinedList::temporary_path() const {
  std::string temporary(path_);
  std::size_t dot = temporary.rfind('.');
  temporary.resize(dot == std::string::npos ? temporary.size() : dot);
  temporary += '.';
  temporary += kTemporaryExtension;
  return temporary;
}

Written JoinedList::write() {
  if (changes_ == 0) return Written::kNothing;
  std::stable_sort(lines_.begin(), lines_.end(), by_topic_field);
  lookups_.clear();  // line numbers changed

  std::string temporary = temporary_path();
  platform::Stream file;
  if (file.open(temporary.c_str(), "wx") != 0) {
    return give_up(Written::kCreateFailed, file, temporary);
  }
  for (const std::string& line : lines_) {
    file.write(line.data(), line.size());
    file.write("\n", 1);
    if (file.error()) return give_up(Written::kWriteFailed, file, temporary);
  }
  // A full disk often shows only when the last block goes out.
  if (file.sync() != 0 || file.error()) return give_up(Written::kWriteFailed, file, temporary);
  if (file.close() != 0) return give_up(Written::kWriteFailed, file, temporary);
  return Written::kWritten;
}

void make_topic_directory(const char* topic_path) {
  char directory[kPathSize];
  if (std::strlen(topic_path) >= sizeof directory) return;
  std::strcpy(directory, topic_path);
  char* last = std::strrchr(directory, '\\');
  if (last == nullptr) return;
  *last = '\0';
  platform::make_dir(directory);
}

}  // namespace updater
