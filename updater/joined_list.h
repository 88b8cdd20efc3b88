// The joined-topics list: JOINED.TXT in the home directory, one line per
// conference topic that the kit files messages for, and its table in memory.
//
// The line's grammar is format/joined_line.h's. TRUPDATE loads the list
// once, looks up and adds topics for every message and writes the list
// back, sorted by the conference/topic field, at the normal end of a run
// when it grew. The list takes as many topics as the user joins.
#ifndef CORVANE_UPDATER_JOINED_LIST_H
#define CORVANE_UPDATER_JOINED_LIST_H

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "format/index_record.h"
#include "format/joined_line.h"

namespace joined {

constexpr int kNameSize = 16;  // conference or topic, at most 15
constexpr int kModeSize = 4;   // "wb" or "ab"
constexpr int kPathSize = 65;  // topic file path, at most 64

// One JOINED record: the parsed line of a topic.
struct JoinedRecord {
  char conference[kNameSize];
  char topic[kNameSize];
  char fopen_mode[kModeSize];  // "wb" (mode o) or "ab"
  char path[kPathSize];
};

// How writing the list went.
enum class Written {
  kNothing,       // no line was added: nothing written
  kWritten,       // complete and on the disk beside JOINED.TXT
  kWriteFailed,   // a write failed (errno); the new file is removed
  kCreateFailed,  // the new file cannot be created (errno)
};

// The table of JOINED.TXT for one run.
class JoinedList {
 public:
  // Loads the list at `path` (JOINED.TXT, a DOS path, kept for the list's
  // writing) into the table, replacing what the table held:
  // read_joined_file's lines and results.
  int load(const char* path);

  // JOINED.TXT's path as loaded.
  const char* path() const { return path_.c_str(); }

  // The lines as loaded and added so far.
  const std::vector<std::string>& lines() const { return lines_; }

  // The record of the first line that contains `topic_path` anywhere
  // (case-sensitive), with its mode letter turned into an fopen mode; the
  // line's topic directory is made on the first lookup of a path in the
  // run. Null when no line contains the path, or when the first such line
  // does not give all four fields. A line whose path field is longer than
  // 64 characters cannot name a topic file: it is passed over. The record
  // is overwritten by the next lookup or addition.
  const JoinedRecord* find(const char* topic_path) { return search(topic_path, true); }

  // find without making the topic's directory: what the run will find for
  // the path.
  const JoinedRecord* peek(const char* topic_path) { return search(topic_path, false); }

  // Adds the line of a message's topic (conference, topic, mode e, the
  // descriptor's topic file path), makes its topic directory and returns
  // its record (mode "ab"). Null when the line cannot be held; the table is
  // then unchanged.
  const JoinedRecord* add(const index_file::MessageRecord& descriptor);

  // The number of lines added in this run.
  int changes() const { return changes_; }

  // The file beside JOINED.TXT that the new list is written to.
  std::string temporary_path() const;

  // Writes the list, when lines were added in this run, sorted by the
  // conference/topic field, complete and synced to temporary_path, for the
  // caller to put in JOINED.TXT's place in one step: a failure leaves the
  // previous JOINED.TXT whole. The error line is the caller's.
  Written write();

 private:
  // What the lookups of one topic file path have found so far. The table
  // only grows during a run, so the first line that contains a path stays
  // the first; a path that no line contains yet is searched again only in
  // the lines added since.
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

  const JoinedRecord* search(const char* topic_path, bool make_directory);
  void continue_search(const char* topic_path, PathLookup* lookup) const;
  const JoinedRecord* use_lookup(PathLookup* lookup, bool make_directory);

  std::string path_;
  std::vector<std::string> lines_;
  int changes_ = 0;
  JoinedRecord record_ = {};
  std::unordered_map<std::string, PathLookup, StringHash, std::equal_to<>> lookups_;
};

// Creates the directory that holds a topic file (one level: the path up to
// its last '\'); failure is ignored. A path without '\' does nothing.
void make_topic_directory(const char* topic_path);

}  // namespace joined

#endif
