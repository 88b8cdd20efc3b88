// TRUPDATE files the messages of one capture into the topic files of their
// conference topics, guided by the capture's index of 132-byte message
// descriptors (extension QVX).
//
// For each descriptor the topic is noted in the updated-topics list (QVU beside
// the capture, and "Update:" on standard output for a topic new in the run) and
// looked up in the joined list (a line is added for a new topic). Then the
// message is copied into the topic file: the header verbatim up to the rule
// line (or, in subject mode, the "Subject: " line), then the body with its tabs
// expanded, its long lines split once at 80 characters and its runs of empty
// lines collapsed. Every message filed gets a line in NEW_MESS.LOG. A message
// that its topic file holds already, the same number with the same bytes
// (filed_messages.h), is not filed again: it is counted, and the count is
// reported per topic file at the end. At the normal end the joined list is
// written back if it grew.
//
// The status codes mean: 20 a descriptor names another file than its topic's,
// 21 no argument, 22 joined list not loaded (or no memory for a new topic's
// line), 23 capture, 24 index, 25 updated-topics list, 26 NEW_MESS.LOG not
// opened, 27 capture ends inside a message, 28 a write failed, 29 a topic file
// cannot be opened, 128 the disk is full. Every status after the first change
// rolls the run back before the status line.
#ifndef CORVANE_UPDATER_TOPIC_UPDATER_H
#define CORVANE_UPDATER_TOPIC_UPDATER_H

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <memory>

#include "format/index_record.h"
#include "platform/stream.h"
#include "shared/home_lock.h"
#include "shared/line_reader.h"
#include "shared/run_journal.h"
#include "shared/status_words.h"
#include "updater/filed_messages.h"
#include "updater/joined_list.h"
#include "updater/trupdate_status.h"

namespace updater {

// A header ends with the first line that begins with one of these terminators,
// so a rule line of 26 dashes ends it too.
inline constexpr const char kRuleTerminator[] = "----------";
inline constexpr const char kSubjectTerminator[] = "Subject: ";

constexpr int kTabWidth = 8;
// A body line longer than this (line end included) is split once.
constexpr std::size_t kSplitLength = 80;
// Without a blank to split at, the line is cut after this many characters.
constexpr std::size_t kHardSplit = 78;

// Returns the line with its tabs replaced by blanks: a line without a tab is
// given back as it is, and any other is expanded into `scratch`. The column
// counts every character written, line end included; a tab writes blanks while
// (column + 1) is not a multiple of (width + 1), so with width 8 the stops are
// 8, 17, 26 ...
std::string_view expand_tabs(std::string_view line, std::string& scratch, int width);

// Returns how many lines the indexer counted for one line of the capture (of
// `length` bytes, its line end included). The indexer reads CR LF as one
// character, and reads the line in parts of shared::kLinePart characters
// (shared::line_parts).
long indexer_line_count(const char* line, std::size_t length);

// Holds one run of TRUPDATE: its lock, tables, journal and files.
class Updater {
 public:
  // Runs on the command line's arguments (a second argument selects subject
  // mode), once the frame has started. The run first opens, in order: the home
  // directory (it is located, which may end the program with exit code 55, then
  // locked, and an interrupted run's journal is recovered), the joined list,
  // the capture, its index (every descriptor is checked against its topic's
  // file), the updated-topics list, the journal noting every file of the run,
  // and NEW_MESS.LOG. Then the message of every complete descriptor is filed.
  // At the normal end pending writes are checked, the joined list is written
  // back if it grew and the run is committed. On a failure, after its error
  // line, what the run changed is rolled back. Returns the status to end with.
  shared::ToolStatus run_or_exit(int argc, char** argv);

 private:
  struct StringHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  using StringSet = std::unordered_set<std::string, StringHash, std::equal_to<>>;
  using StringMap = std::unordered_map<std::string, std::string, StringHash, std::equal_to<>>;

  shared::ToolStatus start_or_exit(int argc, char** argv);
  shared::ToolStatus check_descriptors(std::vector<std::string>* files);
  void note_topic_file(const char* path);
  shared::ToolStatus file_all_messages();
  shared::ToolStatus file_message(const format::MessageRecord& descriptor);
  shared::ToolStatus note_updated_topic(const format::MessageRecord& descriptor);
  shared::ToolStatus open_topic_file(const updater::JoinedRecord& record);
  shared::ToolStatus copy_message(const format::MessageRecord& descriptor);
  FiledMessages* filed_messages(const char* topic_path);
  static std::uint64_t filed_key(const FiledMessages& filed, std::uint32_t number);
  shared::ToolStatus write_filed_indexes(std::vector<std::string>* written);
  shared::ToolStatus read_capture_line();
  shared::ToolStatus read_body_line(std::string_view* line, long* counted);
  shared::ToolStatus write_body_line(std::string_view text);
  shared::ToolStatus finish();
  shared::ToolStatus write_joined_list();
  void roll_back();

  const char* home_ = "";
  shared::HomeLock lock_;
  updater::JoinedList list_;
  shared::RunJournal journal_;
  bool subject_mode_ = false;
  std::string_view terminator_ = kRuleTerminator;
  platform::Stream capture_;
  platform::Stream index_;
  platform::Stream updated_list_;
  platform::Stream log_;
  platform::Stream topic_file_;
  std::string topic_path_;  // the open topic file's record path
  int empty_run_ = 0;
  shared::LineReader capture_line_;
  std::string expanded_;               // a body line with its tabs expanded
  updater::JoinedRecord record_ = {};  // the joined record of the message filed last
  bool have_record_ = false;
  std::string log_path_;                           // NEW_MESS.LOG
  std::string updated_list_path_;                  // the capture's .QVU
  char last_conference_[format::kNameField] = {};  // the topic noted last
  char last_topic_[format::kNameField] = {};
  // Holds the topics of the updated-topics list, "conference/topic" as written.
  StringSet updated_topics_;
  // Maps the rewrite-mode topic files opened in this run to the work files that
  // receive their new content and take their place at the run's end. A second
  // opening appends to the work file, so that the messages of the first stay.
  StringMap work_files_;
  // Holds every file that received messages in this run, once, so that each is
  // put on the disk before the run commits.
  StringSet written_files_;
  // Holds the message being filed, as it is to stand in its topic file.
  std::string message_;
  std::int64_t topic_offset_ = 0;  // where the open topic file's next message goes
  // Keeps, by path, what each topic file that the run appends to holds already.
  std::unordered_map<std::string, std::unique_ptr<FiledMessages>, StringHash, std::equal_to<>>
      filed_;
  // Holds the topic and number of the messages that may be in their topic files
  // already and that the capture holds more than once.
  std::unordered_set<std::uint64_t> repeated_in_capture_;
  // Maps descriptor paths spelt otherwise than JOINED.TXT spells them.
  StringMap spelled_as_joined_;
  // Lists the messages not filed again, by topic file, in the order met.
  std::vector<std::pair<std::string, unsigned long>> already_filed_;
};

}  // namespace updater

#endif
