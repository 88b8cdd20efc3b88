#include "updater/topic_updater.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "format/filed_lines.h"
#include "format/topic_map.h"
#include "platform/dos.h"
#include "shared/check_journal.h"
#include "shared/home_files.h"
#include "shared/paths.h"
#include "shared/text_utils.h"
#include "shared/tool_frame.h"

namespace updater {
namespace {

constexpr char kLineEnd[] = "\r\n";
constexpr std::string_view kEmptyLine = kLineEnd;
constexpr char kUpdateFormat[] = "Update: %s\n";
constexpr char kRewriteMode[] = "wb";
constexpr char kFreshRewriteMode[] = "wbx";  // the work file of a rewritten topic
constexpr char kAppendMode[] = "ab";
constexpr char kNotItsTopicFileFormat[] = "ERROR: Not the topic file of %s/%s #%lu: %s.\n";

// Prints the error line of a failed write to a topic file, the updated-topics
// list, NEW_MESS.LOG or the journal, and returns its status.
shared::ToolStatus write_failure() {
  int error = errno;
  bool full = shared::report_write_failure(nullptr);
  return {full ? kStatusDiskFull : kStatusWriteFailed, static_cast<short>(error)};
}

shared::ToolStatus stream_status(const platform::Stream& file) {
  return file.error() ? write_failure() : shared::ToolStatus{};
}

// Returns the directory a topic file lies in ("C:\CORVANE\BOATS" for
// "C:\CORVANE\BOATS\CHARTS.TXT"), or "" for none.
std::string directory_of(const std::string& path) {
  std::size_t last = path.rfind('\\');
  return last == std::string::npos || last == 0 || path[last - 1] == ':' ? std::string()
                                                                         : path.substr(0, last);
}

}  // namespace

std::string_view expand_tabs(std::string_view line, std::string& scratch, int width) {
  // Most lines hold no tab, and one memchr tells.
  if (std::memchr(line.data(), '\t', line.size()) == nullptr) return line;
  std::size_t tabs = static_cast<std::size_t>(std::count(line.begin(), line.end(), '\t'));
  scratch.clear();
  scratch.reserve(line.size() + tabs * static_cast<std::size_t>(width));
  for (char c : line) {
    if (c != '\t') {
      scratch += c;
      continue;
    }
    while ((scratch.size() + 1) % static_cast<std::size_t>(width + 1) != 0) scratch += ' ';
  }
  return scratch;
}

long indexer_line_count(const char* line, std::size_t length) {
  std::size_t characters = length;
  if (length >= 2 && line[length - 2] == '\r' && line[length - 1] == '\n') --characters;
  return static_cast<long>(shared::line_parts(characters));
}

shared::ToolStatus Updater::run_or_exit(int argc, char** argv) {
  shared::ToolStatus status = start_or_exit(argc, argv);
  if (!status.failed()) status = file_all_messages();
  if (!status.failed()) status = finish();
  if (status.failed()) {
    roll_back();
    return status;
  }
  for (const auto& [path, count] : already_filed_)
    std::printf(format::kAlreadyFiledFormat, count, path.c_str());
  return status;
}

// What the run changed is rolled back before its status line, so that a
// run cut short leaves the topic files, NEW_MESS.LOG and JOINED.TXT as they
// were.
void Updater::roll_back() {
  topic_file_.close();
  updated_list_.close();
  log_.close();
  journal_.abandon();
}

shared::ToolStatus Updater::start_or_exit(int argc, char** argv) {
  if (argc < 2) return {kStatusNoArgument, -1};
  const char* home = shared::locate_home();
  home_ = home;
  // Only one run at a time works in the home directory; what an interrupted run
  // left is put right before the joined list is read.
  lock_.take(home);
  if (shared::ToolStatus refused = shared::refuse_during_unfinished_cycle(home); refused.failed())
    return {refused.code, refused.second};
  shared::recover_check(home);
  shared::recover_run(home);
  if (list_.load(shared::joined_path()) < 0) return {kStatusJoinedList, static_cast<short>(errno)};

  const char* capture_path = argv[1];
  if (capture_.open(capture_path, "rb") != 0) return {kStatusCapture, static_cast<short>(errno)};
  // A capture path too long to split names no index beside it.
  const char* index_path =
      shared::replace_path_parts(capture_path, nullptr, nullptr, shared::kIndexExtension);
  if (index_path == nullptr) errno = ENOENT;
  if (index_path == nullptr || index_.open(index_path, "rb") != 0) {
    return {kStatusIndex, static_cast<short>(errno)};
  }
  // Every descriptor is checked before anything is written.
  std::vector<std::string> topic_files;
  if (shared::ToolStatus status = check_descriptors(&topic_files); status.failed()) return status;

  const char* list_path =
      shared::replace_path_parts(capture_path, nullptr, nullptr, shared::kUpdatedListExtension);
  if (list_path == nullptr) errno = ENOENT;
  if (list_path != nullptr) updated_list_path_ = list_path;
  if (list_path == nullptr || updated_list_.open(list_path, "wb+x") != 0) {
    return {kStatusUpdatedList, static_cast<short>(errno)};
  }

  subject_mode_ = argc > 2;
  terminator_ = subject_mode_ ? kSubjectTerminator : kRuleTerminator;

  const std::string log_path = shared::dos_join(home, shared::kNewMessLog);
  log_path_ = log_path;
  // From here on the run changes the home directory, so its journal starts. A
  // home that cannot take the journal cannot take NEW_MESS.LOG either (TRDIR
  // naming a missing folder, say), so the run ends with the log's status unless
  // the disk is full.
  if (journal_.begin(home) != 0) {
    if (errno == shared::kDiskFullErrno) return write_failure();
    return {kStatusLog, static_cast<short>(errno)};
  }
  // The index names every file the run writes, so one sync notes them all.
  journal_.begin_notes();
  // A new topic's conference folder goes with the run when it is undone.
  StringSet directories;
  for (const std::string& path : topic_files) {
    std::string directory = directory_of(path);
    if (!directory.empty() && directories.insert(directory).second)
      journal_.note_directory(directory.c_str());
  }
  journal_.note_append(log_path.c_str());
  for (const std::string& path : topic_files) note_topic_file(path.c_str());
  if (journal_.end_notes() != 0) return write_failure();
  if (log_.open(log_path.c_str(), "a") != 0) return {kStatusLog, static_cast<short>(errno)};
  return {};
}

// Reads every descriptor of the index once: each must name the topic file that
// JOINED.TXT, or for a new topic the same mapping TRINDEX made, gives its
// conference and topic, so that a damaged or planted index cannot send messages
// into any other file. Gives the topic files in the order met, and fails (with
// nothing written yet) at the first descriptor that does not fit. The index is
// rewound for the filing.
shared::ToolStatus Updater::check_descriptors(std::vector<std::string>* files) {
  format::TopicMap map(list_.lines());
  StringSet seen;
  format::MessageRecord descriptor;
  // These are the messages that their topic files may hold already, by topic
  // and number. A message that the capture holds more than once is filed as
  // ever, every copy, so that the check keeps the capture's last one.
  std::vector<std::uint64_t> candidates;
  std::string last_path;
  FiledMessages* filed = nullptr;
  while (format::read_descriptor(index_, &descriptor) == 0) {
    std::string expected = map.path_for(descriptor.conference, descriptor.topic);
    // DOS names are case-blind: a path spelt in another case names the same
    // file, which is filed under JOINED.TXT's spelling.
    if (expected.empty() || shared::upper(expected) != shared::upper(descriptor.topic_path)) {
      std::printf(kNotItsTopicFileFormat, descriptor.conference, descriptor.topic,
                  static_cast<unsigned long>(descriptor.number), descriptor.topic_path);
      return {kStatusDescriptor, -1};
    }
    if (expected != descriptor.topic_path)
      spelled_as_joined_.emplace(descriptor.topic_path, expected);
    if (expected != last_path) {
      last_path = expected;
      const updater::JoinedRecord* known = list_.peek(expected.c_str());
      filed = known == nullptr || std::strcmp(known->fopen_mode, kRewriteMode) == 0
                  ? nullptr
                  : filed_messages(expected.c_str());
    }
    if (filed != nullptr && filed->may_hold(descriptor.number))
      candidates.push_back(filed_key(*filed, descriptor.number));
    if (seen.insert(expected).second) files->push_back(std::move(expected));
  }
  std::sort(candidates.begin(), candidates.end());
  for (std::size_t i = 1; i < candidates.size(); ++i) {
    if (candidates[i] == candidates[i - 1]) repeated_in_capture_.insert(candidates[i]);
  }
  index_.rewind();
  return {};
}

// Notes a topic file of the run in the journal, as open_topic_file will
// open it: appended, or rewritten through its work file.
void Updater::note_topic_file(const char* path) {
  const updater::JoinedRecord* record = list_.peek(path);
  if (record != nullptr && std::strcmp(record->fopen_mode, kRewriteMode) == 0) {
    const char* work = shared::replace_path_parts(path, nullptr, nullptr, shared::kWorkExtension);
    if (work != nullptr) {
      std::string work_path = work;
      journal_.note_replace(work_path.c_str(), path);
    }
    return;
  }
  journal_.note_append(path);
}

// Files the messages of every complete descriptor of the index in turn.
shared::ToolStatus Updater::file_all_messages() {
  format::MessageRecord descriptor;
  while (format::read_descriptor(index_, &descriptor) == 0) {
    if (!spelled_as_joined_.empty()) {
      auto spelled = spelled_as_joined_.find(std::string_view(descriptor.topic_path));
      if (spelled != spelled_as_joined_.end())
        std::snprintf(descriptor.topic_path, sizeof descriptor.topic_path, "%s",
                      spelled->second.c_str());
    }
    if (shared::ToolStatus status = file_message(descriptor); status.failed()) return status;
  }
  return {};
}

// Files the message of one descriptor. A message that cannot be filed (a topic
// file that cannot be opened, no memory for the topic's line, the capture
// ending inside the message, a failed write) fails the run like any other
// failure, because ending normally would let the cycle archive it unfiled.
shared::ToolStatus Updater::file_message(const format::MessageRecord& descriptor) {
  // A capture that ends inside the message stops the run after the topic's
  // "Update:" line, as when the message was copied line by line.
  if (shared::ToolStatus status = copy_message(descriptor); status.failed()) {
    note_updated_topic(descriptor);
    return status;
  }
  // A message its topic file holds already is not filed again (a topic
  // rewritten in this run holds only what the run gives it; a new topic
  // holds nothing yet).
  const updater::JoinedRecord* known = list_.peek(descriptor.topic_path);
  const bool rewritten = known != nullptr && std::strcmp(known->fopen_mode, kRewriteMode) == 0;
  FiledMessages* filed =
      known == nullptr || rewritten ? nullptr : filed_messages(descriptor.topic_path);
  if (filed != nullptr && !repeated_in_capture_.contains(filed_key(*filed, descriptor.number)) &&
      filed->holds(descriptor.number, message_)) {
    auto topic = std::find_if(already_filed_.begin(), already_filed_.end(), [&](const auto& entry) {
      return entry.first == descriptor.topic_path;
    });
    if (topic == already_filed_.end())
      topic = already_filed_.emplace(topic, descriptor.topic_path, 0);
    ++topic->second;
    return {};
  }
  if (shared::ToolStatus status = note_updated_topic(descriptor); status.failed()) return status;

  // The record of the message before also serves a message of the same file.
  if (!have_record_ || std::strcmp(descriptor.topic_path, record_.path) != 0) {
    const updater::JoinedRecord* found = list_.find(descriptor.topic_path);
    if (found == nullptr) found = list_.add(descriptor);
    if (found == nullptr) {
      // Only running out of memory fails here, because the list takes any
      // number of topics.
      std::printf(shared::kErrorText, shared::kAddJoinedFailed);
      return {kStatusJoinedList, static_cast<short>(ENOMEM)};
    }
    record_ = *found;
    have_record_ = true;
  }
  const updater::JoinedRecord& record = record_;
  if (shared::ToolStatus status = open_topic_file(record); status.failed()) return status;
  // The topic file's own index no longer fits a rewritten file.
  if (rewritten) {
    if (const char* own_index =
            shared::replace_path_parts(record.path, nullptr, nullptr, shared::kIndexExtension)) {
      platform::remove_file(own_index);
    }
  }
  topic_file_.write(message_.data(), message_.size());
  if (shared::ToolStatus status = stream_status(topic_file_); status.failed()) return status;
  if (filed != nullptr) filed->note_filed(descriptor, topic_offset_, message_);
  topic_offset_ += static_cast<std::int64_t>(message_.size());

  char line[format::kLogLineMax];
  std::size_t length = format::put_log_line(line, descriptor.conference, descriptor.topic,
                                            static_cast<unsigned long>(descriptor.number));
  log_.write(line, length);
  return stream_status(log_);
}

shared::ToolStatus Updater::note_updated_topic(const format::MessageRecord& descriptor) {
  // A capture holds a topic's messages one after another, so the topic of the
  // message before needs no lookup.
  if (std::strcmp(descriptor.conference, last_conference_) == 0 &&
      std::strcmp(descriptor.topic, last_topic_) == 0) {
    return {};
  }
  std::memcpy(last_conference_, descriptor.conference, sizeof last_conference_);
  std::memcpy(last_topic_, descriptor.topic, sizeof last_topic_);
  std::string topic_name = format::topic_name(descriptor.conference, descriptor.topic);
  if (updated_topics_.contains(topic_name)) return {};
  updated_topics_.insert(std::move(topic_name));
  std::string line = format::updated_line(descriptor.conference, descriptor.topic);
  updated_list_.write(line.data(), line.size());
  if (shared::ToolStatus status = stream_status(updated_list_); status.failed()) return status;
  std::printf(kUpdateFormat, descriptor.topic_path);
  return {};
}

// Switches the open topic file to the record's path when it is another. An
// appended topic file is noted in the journal before it is opened; a rewritten
// one gets a work file that takes its place at the run's end. A file that
// cannot be opened is named in an error line, with status 29.
shared::ToolStatus Updater::open_topic_file(const updater::JoinedRecord& record) {
  if (topic_path_ == record.path) return {};
  topic_path_ = record.path;
  if (topic_file_.is_open() && topic_file_.close() != 0) return write_failure();

  std::string target = record.path;
  const char* mode = kAppendMode;
  bool new_work_file = false;
  if (auto work = work_files_.find(std::string_view(record.path)); work != work_files_.end()) {
    target = work->second;
  } else if (std::strcmp(record.fopen_mode, kRewriteMode) == 0) {
    // What cannot be rewritten in place cannot be replaced either.
    platform::FileStatus status;
    bool refused = platform::file_status(record.path, &status) == 0 &&
                   (status.attributes & (platform::kAttrDirectory | platform::kAttrReadOnly)) != 0;
    const char* work_path =
        shared::replace_path_parts(record.path, nullptr, nullptr, shared::kWorkExtension);
    if (refused || work_path == nullptr) {
      std::printf(shared::kCouldNotOpenText, record.path);
      return {kStatusTopicOpen, static_cast<short>(refused ? EACCES : ENOENT)};
    }
    target = work_path;
    mode = kFreshRewriteMode;
    new_work_file = true;
    if (journal_.note_replace(target.c_str(), record.path) != 0) return write_failure();
  } else if (journal_.note_append(record.path) != 0) {
    return write_failure();
  }
  if (topic_file_.open(target.c_str(), mode) != 0) {
    int error = errno;
    std::printf(shared::kCouldNotOpenText, record.path);
    return {kStatusTopicOpen, static_cast<short>(error)};
  }
  platform::FileStatus opened;
  topic_offset_ = platform::file_status(target.c_str(), &opened) == 0 ? opened.size : 0;
  if (new_work_file) work_files_.emplace(record.path, target);
  written_files_.insert(target);
  return {};
}

// Returns what the topic file `topic_path` held before the run, made once for
// each file; the mail topic's object keeps its index.
FiledMessages* Updater::filed_messages(const char* topic_path) {
  auto found = filed_.find(std::string_view(topic_path));
  if (found == filed_.end()) {
    bool mail = format::is_mail_topic_file(topic_path, home_);
    found =
        filed_.emplace(topic_path, std::make_unique<FiledMessages>(topic_path, mail, filed_.size()))
            .first;
  }
  return found->second.get();
}

std::uint64_t Updater::filed_key(const FiledMessages& filed, std::uint32_t number) {
  return (static_cast<std::uint64_t>(filed.id()) << 32) | number;
}

// Puts the message of the descriptor into message_, as it is to stand in its
// topic file.
shared::ToolStatus Updater::copy_message(const format::MessageRecord& descriptor) {
  message_.clear();
  // Descriptors of a capture follow one another, so the stream is usually there
  // already, and a seek would throw its read-ahead away.
  if (capture_.tell() != descriptor.start && capture_.seek(descriptor.start, SEEK_SET) != 0) {
    return {kStatusCaptureEnds, static_cast<short>(errno)};
  }

  long line_count = descriptor.line_count;
  for (;;) {
    if (shared::ToolStatus status = read_capture_line(); status.failed()) return status;
    std::string_view line = capture_line_.line();
    message_.append(line);
    line_count -= indexer_line_count(line.data(), line.size());
    if (line.starts_with(terminator_)) break;
  }

  for (long j = 0; j < line_count;) {
    std::string_view line;
    long counted = 0;
    if (shared::ToolStatus status = read_body_line(&line, &counted); status.failed()) return status;
    // A body starts with its first line that is not empty (mail keeps one).
    if (!subject_mode_ && j == 0 && line == kEmptyLine) {
      for (;;) {
        j += counted;
        if (j >= line_count) break;
        if (shared::ToolStatus status = read_body_line(&line, &counted); status.failed())
          return status;
        if (line.size() > kEmptyLine.size()) break;
      }
    }
    if (shared::ToolStatus status = write_body_line(line); status.failed()) return status;
    j += counted;
  }
  empty_run_ = 0;
  return {};
}

// Reads one whole line of the capture, however long. When the capture ends or a
// read fails before the line, the status is 27 with errno.
shared::ToolStatus Updater::read_capture_line() {
  errno = 0;
  if (!capture_line_.read(capture_) || (!capture_line_.whole() && capture_.error())) {
    return {kStatusCaptureEnds, static_cast<short>(errno)};
  }
  return {};
}

// Reads a body line and expands its tabs; returns the lines the indexer counted
// for it as it stands in the capture.
shared::ToolStatus Updater::read_body_line(std::string_view* line, long* counted) {
  if (shared::ToolStatus status = read_capture_line(); status.failed()) return status;
  std::string_view read = capture_line_.line();
  *counted = indexer_line_count(read.data(), read.size());
  *line = expand_tabs(read, expanded_, kTabWidth);
  return {};
}

// A long line is split once, at its last blank below index 80 (the blank is
// dropped) or else after 78 characters; the rest keeps the line's own line end
// and is written whole. Only the first of a run of empty lines is kept.
shared::ToolStatus Updater::write_body_line(std::string_view text) {
  if (text.size() > kSplitLength) {
    std::size_t split = 0;
    for (std::size_t k = std::min(text.size() - 1, kSplitLength - 1); k >= 1; --k) {
      if (text[k] == ' ') {
        split = k;
        break;
      }
    }
    std::string_view head = split != 0 ? text.substr(0, split) : text.substr(0, kHardSplit);
    std::string_view rest = split != 0 ? text.substr(split + 1) : text.substr(kHardSplit);
    empty_run_ = 0;
    for (std::string_view piece : {head, std::string_view(kLineEnd), rest}) message_.append(piece);
    return {};
  }
  if (empty_run_ != 0 && text.size() == kEmptyLine.size()) return {};
  empty_run_ = text.size() == kEmptyLine.size() ? empty_run_ + 1 : 0;
  message_.append(text);
  return {};
}

// Ends the run normally: everything written must be on the disk before the run
// may commit.
shared::ToolStatus Updater::finish() {
  if (topic_file_.is_open() && topic_file_.close() != 0) return write_failure();
  if (updated_list_.is_open() && updated_list_.close() != 0) return write_failure();
  if (log_.is_open() && log_.close() != 0) return write_failure();
  // Every file the run wrote is put on the disk before it commits, with one
  // wait for all of them.
  std::vector<std::string> written(written_files_.begin(), written_files_.end());
  if (shared::ToolStatus status = write_filed_indexes(&written); status.failed()) return status;
  written.push_back(log_path_);
  written.push_back(updated_list_path_);
  if (platform::sync_files(written) != 0) return write_failure();
  capture_.close();
  index_.close();

  if (list_.changes() > 0) {
    std::string temporary = list_.temporary_path();
    if (journal_.note_replace(temporary.c_str(), list_.path()) != 0) return write_failure();
    if (shared::ToolStatus status = write_joined_list(); status.failed()) return status;
  }
  std::string failed;
  if (journal_.commit(&failed) != 0) {
    int error = errno;
    bool full = shared::report_write_failure(failed.c_str());
    return {full ? kStatusDiskFull : kStatusWriteFailed, static_cast<short>(error)};
  }
  return {};
}

// Writes the mail topic's index with the mail of the run (filed_messages.h).
shared::ToolStatus Updater::write_filed_indexes(std::vector<std::string>* written) {
  for (const auto& [path, filed] : filed_) {
    std::string failed;
    if (filed->write_index(journal_, &failed) != 0) {
      int error = errno;
      bool full = shared::report_write_failure(failed.c_str());
      return {full ? kStatusDiskFull : kStatusWriteFailed, static_cast<short>(error)};
    }
    written->insert(written->end(), filed->written().begin(), filed->written().end());
  }
  return {};
}

// Writes the new list beside JOINED.TXT, and the commit puts it in its place; a
// failure leaves the previous JOINED.TXT whole. A write that fails gives "Out
// of disk space" (status 128, 0) or "Writing to:" JOINED.TXT (status 28, 0); a
// file that cannot be created gives "Writing to:" JOINED.TXT (status 28,
// errno).
shared::ToolStatus Updater::write_joined_list() {
  updater::Written written = list_.write();
  int error = errno;
  if (written == updater::Written::kWriteFailed) {
    shared::report_write_failure(list_.path());
    return {error == shared::kDiskFullErrno ? kStatusDiskFull : kStatusWriteFailed, 0};
  }
  if (written == updater::Written::kCreateFailed) {
    std::printf(shared::kWritingToText, list_.path());
    return {kStatusWriteFailed, static_cast<short>(error)};
  }
  return {};
}

}  // namespace updater
