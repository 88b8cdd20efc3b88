// This header holds the joined-topics list and its table in memory. The list is
// JOINED.TXT in the home directory, with one line per conference topic that the
// kit files messages for.
//
// The line's grammar is the one in format/joined_line.h. TRUPDATE loads the
// list once, looks up and adds topics for every message and writes the list
// back, sorted by the conference/topic field, at the normal end of a run when
// it grew. The list takes as many topics as the user joins.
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

namespace updater {

constexpr int kNameSize = 16;  // conference or topic, at most 15
constexpr int kModeSize = 4;   // "wb" or "ab"
constexpr int kPathSize = 65;  // topic file path, at most 64

// A JOINED record holds the parsed line of a topic.
struct JoinedRecord {
  char conference[kNameSize];
  char topic[kNameSize];
  char fopen_mode[kModeSize];  // "wb" (mode o) or "ab"
  char path[kPathSize];
};

// Says how writing the list went.
enum class Written {
  kNothing,       // no line was added: nothing written
  kWritten,       // complete and on the disk beside JOINED.TXT
  kWriteFailed,   // a write failed (errno); the new file is removed
  kCreateFailed,  // the new file cannot be created (errno)
};

// Holds the table of JOINED.TXT for one run.
class JoinedList {
 public:
  // Loads the list at `path` (JOINED.TXT, a DOS path, kept for writing the
  // list) into the table, replacing what the table held. The lines and results
  // are read_joined_file's.
  int load(const char* path);

  // Returns JOINED.TXT's path as loaded.
  const char* path() const { return path_.c_str(); }

  // Returns the lines as loaded and added so far.
  const std::vector<std::string>& lines() const { return lines_; }

  // Returns the record of the first line that contains `topic_path` anywhere
  // (case-sensitive), with its mode letter turned into an fopen mode; the
  // line's topic directory is made on the first lookup of a path in the run.
  // Returns null when no line contains the path, or when the first such line
  // does not give all four fields. A line whose path field is longer than 64
  // characters cannot name a topic file, so it is passed over. The next lookup
  // or addition overwrites the record.
  const JoinedRecord* find(const char* topic_path) { return search(topic_path, true); }

  // Works like find without making the topic's directory, and so tells what the
  // run will find for the path.
  const JoinedRecord* peek(const char* topic_path) { return search(topic_path, false); }

  // Adds the line of a message's topic (conference, topic, mode e, the
  // descriptor's topic file path), makes its topic directory and returns its
  // record (mode "ab"). Returns null when the line cannot be held, and the
  // table is then unchanged.
  const JoinedRecord* add(const format::MessageRecord& descriptor);

  // Returns the number of lines added in this run.
  int changes() const { return changes_; }

  // Returns the file beside JOINED.TXT that the new list is written to.
  std::string temporary_path() const;

  // When lines were added in this run, writes the list sorted by the
  // conference/topic field, complete and synced, to temporary_path; the caller
  // puts it in JOINED.TXT's place in one step, so a failure leaves the previous
  // JOINED.TXT whole. The caller prints the error line.
  Written write();

 private:
  // Holds what the lookups of one topic file path have found so far. The table
  // only grows during a run, so the first line that contains a path stays the
  // first; a path that no line contains yet is searched again only in the lines
  // added since.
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

}  // namespace updater

#endif
