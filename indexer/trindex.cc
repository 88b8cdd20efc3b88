#include "indexer/trindex.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "format/check_state.h"
#include "format/joined_line.h"
#include "format/topic_map.h"
#include "indexer/message_index.h"
#include "platform/dos.h"
#include "shared/check_journal.h"
#include "shared/home_lock.h"
#include "shared/run_journal.h"
#include "shared/text_utils.h"
#include "shared/tool_frame.h"

namespace indexer {
namespace {

constexpr char kInvalidJoinedFormat[] =
    "ERROR: Invalid JOINED record, the topics after it are not indexed: %s.\n";
constexpr char kLongJoinedPathFormat[] =
    "ERROR: Topic file path too long in JOINED.TXT, not indexed: %s.\n";

// Selection lines hold at most 129 characters.
constexpr int kSelectionLineSize = 130;

// Mail topics are indexed by TRMAIL, never here.
bool is_mail_topic(char* path, std::string_view home) {
  shared::upper_case(path);
  return format::is_mail_topic_file(path, home);
}

// Returns a line as the error texts show it.
std::string printable(const std::string& line) { return line.substr(0, line.find('\0')); }

// Opens a file named on the command line; on failure the name and the error text go to standard
// error.
bool open_argument(platform::Stream& stream, const char* path, const char* mode,
                   shared::ToolStatus* status) {
  if (stream.open(path, mode) == 0) return true;
  int error = errno;
  std::perror(path);
  status->code = kArgumentFileFailed;
  status->second = static_cast<short>(error);
  return false;
}

}  // namespace

TopicFileList::TopicFileList(const std::vector<std::string>& joined_lines,
                             platform::Stream* selection, std::string_view home)
    : lines_(joined_lines), selection_(selection), home_(home) {}

char* TopicFileList::next() {
  while (next_line_ < lines_.size()) {
    const std::string& line = lines_[next_line_++];
    // The updater's sort puts empty lines first.
    if (format::is_blank_line(line)) continue;
    format::LineFields fields;
    format::LineParse parse = format::parse_line(line, &fields);
    if (parse == format::LineParse::kNoRecord) {
      std::printf(kInvalidJoinedFormat, printable(line).c_str());
      next_line_ = lines_.size();
      return nullptr;
    }
    // A cut path would name another topic's file.
    if (parse == format::LineParse::kPathTooLong) {
      std::printf(kLongJoinedPathFormat, printable(line).c_str());
      continue;
    }
    std::snprintf(path_, sizeof path_, "%s", fields.path.c_str());
    if (selection_ == nullptr) {
      if (!is_mail_topic(path_, home_)) return path_;
      continue;
    }
    const std::string text = printable(line);
    selection_->rewind();
    char wanted[kSelectionLineSize];
    while (selection_->gets(wanted, sizeof wanted) != nullptr) {
      shared::strip_trailing(wanted, '\n');
      if (wanted[0] == '\0' || text.find(wanted) == std::string::npos) continue;
      if (!is_mail_topic(path_, home_)) return path_;
    }
  }
  return nullptr;
}

shared::ToolStatus index_capture(char* path) {
  // Known topics keep the files JOINED.TXT names; new ones get their own.
  // An unreadable list maps nothing known, and TRUPDATE stops at it.
  std::vector<std::string> joined_lines;
  format::read_joined_file(shared::joined_path(), &joined_lines);
  format::TopicMap map(joined_lines);
  MessageIndexer indexer(IndexMode::kDirect, &map);
  indexer.index_message_file(path, nullptr);
  shared::ToolStatus status;
  if (indexer.disk_full()) {
    status.code = kDiskFullStatus;
    status.second = shared::kDiskFullErrno;
  }
  return status;
}

shared::ToolStatus index_joined_topics(const char* home, const char* selection_path,
                                       const char* missing_path, unsigned short break_baseline,
                                       const TopicHook& before_topic, const char* repeats_path) {
  shared::ToolStatus status;
  platform::Stream selection;
  platform::Stream missing;
  if (selection_path != nullptr && !open_argument(selection, selection_path, "r", &status))
    return status;
  if (missing_path != nullptr && !open_argument(missing, missing_path, "a", &status)) return status;

  // The file is read whole, whatever it holds: a line of any length, an end-of-file mark, a NUL
  // byte.
  std::vector<std::string> joined_lines;
  int read = format::read_joined_file(shared::joined_path(), &joined_lines);
  if (read < 0 || (read == 0 && !platform::path_exists(shared::joined_path()))) {
    status.code = kJoinedFileFailed;
    status.second = static_cast<short>(read < 0 ? errno : ENOENT);
    return status;
  }
  TopicFileList topic_files(joined_lines, selection.is_open() ? &selection : nullptr, home);
  // Loads what the last checks found, so that a topic file that only grew since is checked in what
  // it gained.
  format::CheckState state;
  if (missing.is_open()) state.load(home);
  MessageIndexer indexer(IndexMode::kList, nullptr, {}, missing.is_open() ? &state : nullptr);
  if (missing.is_open() && repeats_path != nullptr) indexer.keep_repeats_in(repeats_path);
  for (;;) {
    char* topic_file = topic_files.next();
    // A break key lets the current file finish and starts no other file, and so does a full disk.
    if (topic_file == nullptr || shared::break_count() != break_baseline) break;
    if (indexer.disk_full()) break;
    if (before_topic) before_topic(topic_file);
    indexer.reset_index_line_counter();
    indexer.index_message_file(topic_file, missing.is_open() ? &missing : nullptr);
  }
  indexer.finish();
  bool disk_full = indexer.disk_full();
  // The missing-message file's lines must reach the disk.
  if (missing.is_open() && missing.close() != 0 && errno == shared::kDiskFullErrno && !disk_full) {
    disk_full = shared::report_write_failure(nullptr);
  }
  if (disk_full) {
    status.code = kDiskFullStatus;
    status.second = shared::kDiskFullErrno;
  }
  std::fflush(stdout);
  return status;
}

shared::ToolStatus run_trindex_or_exit(int argc, char** argv, shared::HomeLock* lock) {
  const char* home = shared::locate_home();
  auto refused = [home](shared::ToolStatus* status) {
    shared::ToolStatus refusal = shared::refuse_during_unfinished_cycle(home);
    *status = {refusal.code, refusal.second};
    return refusal.failed();
  };
  shared::ToolStatus status;
  if (argc > 1 && (argv[1][0] == '-' || argv[1][0] == '/')) {
    if (refused(&status)) return status;
    return index_capture(argv[1] + 1);
  }
  // List mode works on the topic files, so it runs one at a time in the home directory, and a check
  // or an update that was cut short is put right first.
  lock->take(home);
  if (refused(&status)) return status;
  shared::recover_check(home);
  shared::recover_run(home);
  return index_joined_topics(home, argc > 1 ? argv[1] : nullptr, argc > 2 ? argv[2] : nullptr, 0,
                             {}, argc > 3 ? argv[3] : nullptr);
}

}  // namespace indexer
