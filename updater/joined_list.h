// The joined-topics list: JOINED.TXT in the home directory, one line per
// conference topic that the kit files messages for, and its table in memory.
//
// The line's grammar is shared/joined_line.h's. TRUPDATE loads the list
// once, looks up and adds topics for every message and writes the list
// back, sorted by the conference/topic field, at the normal end of a run
// when it grew. The list takes as many topics as the user joins.
#ifndef CORVANE_UPDATER_JOINED_LIST_H
#define CORVANE_UPDATER_JOINED_LIST_H

#include <string>
#include <vector>

#include "indexer/index_record.h"
#include "shared/joined_line.h"

namespace joined {

constexpr int kNameSize = 16;       // conference or topic, at most 15
constexpr int kModeSize = 4;        // "wb" or "ab"
constexpr int kPathSize = 65;       // topic file path, at most 64

// One JOINED record: the parsed line of a topic.
struct JoinedRecord {
  char conference[kNameSize];
  char topic[kNameSize];
  char fopen_mode[kModeSize];  // "wb" (mode o) or "ab"
  char path[kPathSize];
};

// Loads JOINED.TXT (the frame's joined path) into the table, replacing what
// the table held: read_joined_file's lines and results.
int load_joined_list();

// The lines as loaded and added so far.
const std::vector<std::string>& joined_lines();

// The record of the first line that contains `topic_path` anywhere
// (case-sensitive), with its mode letter turned into an fopen mode; the
// line's topic directory is made on the first lookup of a path in the run.
// Null when no line contains the path, or when the first such line does
// not give all four fields. A line whose path field is longer than 64
// characters cannot name a topic file: it is passed over. The record is
// overwritten by the next lookup or addition.
const JoinedRecord* find_joined_record(const char* topic_path);

// find_joined_record without making the topic's directory: what the run
// will find for the path.
const JoinedRecord* peek_joined_record(const char* topic_path);

// Adds the line of a message's topic (conference, topic, mode e, the
// descriptor's topic file path), makes its topic directory and returns its
// record (mode "ab"). Null when the line cannot be held; the table is then
// unchanged.
const JoinedRecord* add_joined_record(const index_file::MessageRecord& descriptor);

// Writes the list back when lines were added in this run: sorted by the
// conference/topic field, as a complete new file beside JOINED.TXT that is
// then put in its place in one step, so that a failure leaves the previous
// JOINED.TXT whole. Returns 0 (also when nothing was added: the file is not
// touched). Ends the run on failure: disk full prints "Out of disk space"
// (status 128, 0), another write error "Writing to:" the joined path
// (status 28, 0), and a file that cannot be created or put in place
// "Writing to:" the joined path (status 28, errno).
int save_joined_list();

// The first half of save_joined_list, for a caller that puts the new list
// in place itself: writes it, sorted, complete and synced, to the file
// beside JOINED.TXT (joined_temporary_path) and gives that path in
// `written`. 1 when written, 0 when nothing was added (nothing written).
// Ends the run on failure as save_joined_list does.
int write_joined_list(std::string* written);
std::string joined_temporary_path();

// Creates the directory that holds a topic file (one level: the path up to
// its last '\'); failure is ignored. A path without '\' does nothing.
void make_topic_directory(const char* topic_path);

// Number of lines in the table, and of those added in this run.
int joined_line_count();
int joined_change_count();

}  // namespace joined

#endif
