#include "updater/topic_updater.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "platform/dos.h"
#include "shared/home_lock.h"
#include "shared/paths.h"
#include "shared/run_journal.h"
#include "shared/text_utils.h"
#include "shared/tool_frame.h"
#include "shared/topic_map.h"
#include "updater/joined_list.h"

namespace updater {
namespace {

constexpr char kLineEnd[] = "\r\n";
constexpr std::size_t kEmptyLineLength = 2;
constexpr char kLogFormat[] = "%s%cNEW_MESS.LOG";
constexpr char kLogLineFormat[] = "%-31s %06lu N\n";
constexpr char kTopicNameFormat[] = "%s/%s";
constexpr char kUpdatedLineFormat[] = "%s/%s\n";
constexpr char kUpdateFormat[] = "Update: %s\n";
constexpr char kRewriteMode[] = "wb";
constexpr char kFreshRewriteMode[] = "wbx";  // the work file of a rewritten topic
constexpr char kAppendMode[] = "ab";
constexpr std::size_t kTopicNameSize = 2 * index_file::kNameField;
constexpr char kNotItsTopicFileFormat[] = "ERROR: Not the topic file of %s/%s #%lu: %s.\n";

struct StringHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};
using StringSet = std::unordered_set<std::string, StringHash, std::equal_to<>>;
using StringMap = std::unordered_map<std::string, std::string, StringHash, std::equal_to<>>;

// The run of the program.
struct RunState {
  bool subject_mode = false;
  std::string_view terminator = kRuleTerminator;
  dos::Stream capture;
  dos::Stream index;
  dos::Stream updated_list;
  dos::Stream log;
  dos::Stream topic_file;
  char topic_path[joined::kPathSize] = {};
  int empty_run = 0;
  LineBuffer line;
  LineBuffer scratch;
  // The topics of the updated-topics list, "conference/topic" as written.
  StringSet updated_topics;
  // Rewrite-mode topic files opened in this run, and the work files that
  // receive their new content and take their place at the run's end. A
  // second opening appends to the work file, so that the messages of the
  // first stay.
  StringMap work_files;
  // Every file that received messages in this run, once: put on the disk
  // before the run commits.
  StringSet written_files;
};

RunState run;

// Ends the run with a status code. What the run changed is rolled back
// first, so that a run cut short leaves the topic files, NEW_MESS.LOG and
// JOINED.TXT as they were.
[[noreturn]] void end_run(unsigned short code, short second) {
  int error = errno;
  run.topic_file.close();
  run.updated_list.close();
  run.log.close();
  journal::abandon();
  errno = error;
  frame::fatal_exit(code, second);
}

// Ends the run after a failed write to a topic file, the updated-topics
// list or NEW_MESS.LOG.
[[noreturn]] void end_on_write_error() {
  int error = errno;
  end_run(frame::report_write_failure(nullptr) ? kStatusDiskFull : kStatusWriteFailed, static_cast<short>(error));
}

void end_on_stream_error(dos::Stream& file) {
  if (file.error()) end_on_write_error();
}

// Reads one whole line of the capture, however long; ends the run when the
// capture ends or a read fails first.
void read_capture_line(LineBuffer& line) {
  line.length = 0;
  errno = 0;
  for (;;) {
    if (line.room.size() - line.length < 2) line.reserve(line.room.size() * 2);
    int got = run.capture.read_line(line.data() + line.length,
                                    static_cast<int>(line.room.size() - line.length));
    if (got <= 0) {
      if (line.length > 0 && got == 0) return;  // last line without a line end
      end_run(kStatusCaptureEnds, static_cast<short>(errno));
    }
    line.length += static_cast<std::size_t>(got);
    if (line.data()[line.length - 1] == '\n') return;
  }
}

bool begins_with(const LineBuffer& line, std::string_view prefix) {
  return line.length >= prefix.size() && std::memcmp(line.data(), prefix.data(), prefix.size()) == 0;
}

bool is_empty_line(const LineBuffer& line) {
  return line.length == kEmptyLineLength && line.data()[0] == '\r' && line.data()[1] == '\n';
}

// Reads a body line and expands its tabs; returns the lines the indexer
// counted for it as it stands in the capture.
long read_body_line() {
  read_capture_line(run.line);
  long counted = indexer_line_count(run.line.data(), run.line.length);
  expand_tabs(run.line, run.scratch, kTabWidth);
  return counted;
}

// A long line is split once, at its last blank below index 80 (the blank
// dropped) or else after 78 characters; the rest keeps the line's own line
// end and is written whole. Of a run of empty lines only the first is kept.
void write_body_line(const LineBuffer& line) {
  std::string_view text = line.text();
  if (text.size() > kSplitLength) {
    std::size_t split = 0;
    for (std::size_t k = std::min(text.size() - 1, kSplitLength - 1); k >= 1; --k) {
      if (text[k] == ' ') {
        split = k;
        break;
      }
    }
    if (split != 0) {
      put_topic_line(text.substr(0, split), run.topic_file);
      put_topic_line(kLineEnd, run.topic_file);
      put_topic_line(text.substr(split + 1), run.topic_file);
    } else {
      put_topic_line(text.substr(0, kHardSplit), run.topic_file);
      put_topic_line(kLineEnd, run.topic_file);
      put_topic_line(text.substr(kHardSplit), run.topic_file);
    }
    run.empty_run = 0;
    return;
  }
  if (run.empty_run != 0 && text.size() == kEmptyLineLength) return;
  put_topic_line(text, run.topic_file);
  run.empty_run = text.size() == kEmptyLineLength ? run.empty_run + 1 : 0;
}

// Switches the open topic file to the record's path when it is another.
// An appended topic file is noted in the journal before it is opened; a
// rewritten one gets a work file that takes its place at the run's end.
// False, after the error line and with errno, when the file cannot be
// opened.
bool open_topic_file(const joined::JoinedRecord& record) {
  if (std::strcmp(record.path, run.topic_path) == 0) return true;
  std::snprintf(run.topic_path, sizeof run.topic_path, "%s", record.path);
  if (run.topic_file.is_open() && run.topic_file.close() != 0) end_on_write_error();

  std::string target = record.path;
  const char* mode = kAppendMode;
  bool new_work_file = false;
  if (auto work = run.work_files.find(std::string_view(record.path)); work != run.work_files.end()) {
    target = work->second;
  } else if (std::strcmp(record.fopen_mode, kRewriteMode) == 0) {
    // What cannot be rewritten in place cannot be replaced either.
    dos::FileStatus status;
    bool refused = dos::file_status(record.path, &status) == 0 &&
                   (status.attributes & (dos::kAttrDirectory | dos::kAttrReadOnly)) != 0;
    const char* work_path = paths::replace_path_parts(record.path, nullptr, nullptr, journal::kWorkExtension);
    if (refused || work_path == nullptr) {
      std::printf(frame::kCouldNotOpenText, record.path);
      errno = refused ? EACCES : ENOENT;
      return false;
    }
    target = work_path;
    mode = kFreshRewriteMode;
    new_work_file = true;
    if (journal::note_replace(target.c_str(), record.path) != 0) end_on_write_error();
  } else if (journal::note_append(record.path) != 0) {
    end_on_write_error();
  }
  if (run.topic_file.open(target.c_str(), mode) != 0) {
    int error = errno;
    std::printf(frame::kCouldNotOpenText, record.path);
    errno = error;
    return false;
  }
  if (new_work_file) run.work_files.emplace(record.path, target);
  run.written_files.insert(target);
  return true;
}

void note_updated_topic(const index_file::MessageRecord& descriptor) {
  char topic_name[kTopicNameSize];
  std::snprintf(topic_name, sizeof topic_name, kTopicNameFormat, descriptor.conference,
                descriptor.topic);
  if (run.updated_topics.contains(std::string_view(topic_name))) return;
  run.updated_topics.emplace(topic_name);
  run.updated_list.printf(kUpdatedLineFormat, descriptor.conference, descriptor.topic);
  end_on_stream_error(run.updated_list);
  std::printf(kUpdateFormat, descriptor.topic_path);
}

void copy_message(const index_file::MessageRecord& descriptor) {
  // Descriptors of a capture follow one another: the stream is usually
  // there already, and a seek would throw its read-ahead away.
  if (run.capture.tell() != descriptor.start && run.capture.seek(descriptor.start, SEEK_SET) != 0) {
    end_run(kStatusCaptureEnds, static_cast<short>(errno));
  }

  long line_count = descriptor.line_count;
  for (;;) {
    read_capture_line(run.line);
    put_topic_line(run.line.text(), run.topic_file);
    line_count -= indexer_line_count(run.line.data(), run.line.length);
    if (begins_with(run.line, run.terminator)) break;
  }

  for (long j = 0; j < line_count;) {
    long counted = read_body_line();
    // A body starts with its first line that is not empty (mail keeps one).
    if (!run.subject_mode && j == 0 && is_empty_line(run.line)) {
      for (;;) {
        j += counted;
        if (j >= line_count) break;
        counted = read_body_line();
        if (run.line.length > kEmptyLineLength) break;
      }
    }
    write_body_line(run.line);
    j += counted;
  }
  run.empty_run = 0;
}

// Notes a topic file of the run in the journal, as open_topic_file will
// open it: appended, or rewritten through its work file.
void note_topic_file(const char* path) {
  const joined::JoinedRecord* record = joined::peek_joined_record(path);
  if (record != nullptr && std::strcmp(record->fopen_mode, kRewriteMode) == 0) {
    if (const char* work = paths::replace_path_parts(path, nullptr, nullptr, journal::kWorkExtension)) {
      std::string work_path = work;
      journal::note_replace(work_path.c_str(), path);
    }
    return;
  }
  journal::note_append(path);
}

// Reads every descriptor of the index once: each must name the topic file
// that JOINED.TXT, or for a new topic the same mapping TRINDEX made, gives
// its conference and topic, so that a damaged or planted index cannot send
// messages into any other file. Returns the topic files in the order met;
// ends the run (nothing written yet) at the first descriptor that does not
// fit, and the index is rewound for the filing.
std::vector<std::string> check_descriptors() {
  topics::TopicMap map(joined::joined_lines());
  std::vector<std::string> files;
  StringSet seen;
  index_file::MessageRecord descriptor;
  while (index_file::read_descriptor(run.index, &descriptor) == 0) {
    std::string expected = map.path_for(descriptor.conference, descriptor.topic);
    if (expected.empty() || expected != descriptor.topic_path) {
      std::printf(kNotItsTopicFileFormat, descriptor.conference, descriptor.topic,
                  static_cast<unsigned long>(descriptor.number), descriptor.topic_path);
      frame::fatal_exit(kStatusDescriptor, -1);
    }
    if (seen.insert(expected).second) files.push_back(std::move(expected));
  }
  run.index.rewind();
  return files;
}

}  // namespace

void LineBuffer::reserve(std::size_t size) {
  if (room.size() < size + 1) room.resize(std::max(size + 1, room.size() * 2));
}

void LineBuffer::assign(std::string_view text) {
  reserve(text.size());
  std::memcpy(room.data(), text.data(), text.size());
  length = text.size();
  room[length] = '\0';
}

char* expand_tabs(LineBuffer& line, LineBuffer& scratch, int width) {
  std::size_t tabs = static_cast<std::size_t>(std::count(line.data(), line.data() + line.length, '\t'));
  if (tabs == 0) return line.data();
  scratch.reserve(line.length + tabs * static_cast<std::size_t>(width));
  char* out = scratch.data();
  std::size_t column = 0;
  for (std::size_t i = 0; i < line.length; ++i) {
    char c = line.data()[i];
    if (c != '\t') {
      out[column++] = c;
      continue;
    }
    while ((column + 1) % static_cast<std::size_t>(width + 1) != 0) out[column++] = ' ';
  }
  line.assign(std::string_view(out, column));
  return line.data();
}

long indexer_line_count(const char* line, std::size_t length) {
  std::size_t characters = length;
  if (length >= 2 && line[length - 2] == '\r' && line[length - 1] == '\n') --characters;
  return static_cast<long>(text::line_parts(characters));
}

void put_topic_line(std::string_view text, dos::Stream& file) {
  file.write(text.data(), text.size());
  end_on_stream_error(file);
}

void start_run(int argc, char** argv) {
  frame::start_frame(argc > 0 ? argv[0] : nullptr);
  if (argc < 2) frame::fatal_exit(kStatusNoArgument, -1);
  const char* home = frame::locate_home();
  // One run at a time in the home directory; what an interrupted run left
  // is put right before the joined list is read.
  frame::lock_home(home);
  journal::recover(home);
  if (joined::load_joined_list() < 0) frame::fatal_exit(kStatusJoinedList, static_cast<short>(errno));

  const char* capture_path = argv[1];
  if (run.capture.open(capture_path, "rb") != 0) {
    frame::fatal_exit(kStatusCapture, static_cast<short>(errno));
  }
  // A capture path too long to split names no index beside it.
  const char* index_path = paths::replace_path_parts(capture_path, nullptr, nullptr, "QVX");
  if (index_path == nullptr) errno = ENOENT;
  if (index_path == nullptr || run.index.open(index_path, "rb") != 0) {
    frame::fatal_exit(kStatusIndex, static_cast<short>(errno));
  }
  // Every descriptor is checked before anything is written.
  std::vector<std::string> topic_files = check_descriptors();

  const char* list_path = paths::replace_path_parts(capture_path, nullptr, nullptr, "QVU");
  if (list_path == nullptr) errno = ENOENT;
  if (list_path == nullptr || run.updated_list.open(list_path, "wb+x") != 0) {
    frame::fatal_exit(kStatusUpdatedList, static_cast<short>(errno));
  }

  run.subject_mode = argc > 2;
  run.terminator = run.subject_mode ? kSubjectTerminator : kRuleTerminator;

  std::string log_path(std::strlen(home) + sizeof "\\NEW_MESS.LOG", '\0');
  std::snprintf(log_path.data(), log_path.size(), kLogFormat, home, '\\');
  log_path.resize(std::strlen(log_path.c_str()));
  // From here on the run changes the home directory: its journal starts.
  // A home that cannot take the journal cannot take NEW_MESS.LOG either
  // (TRDIR naming a missing folder, say): the log's status, unless the
  // disk is full.
  if (journal::begin(home) != 0) {
    if (errno == frame::kDiskFullErrno) end_on_write_error();
    end_run(kStatusLog, static_cast<short>(errno));
  }
  // The index names every file the run writes: one sync notes them all.
  journal::begin_notes();
  journal::note_append(log_path.c_str());
  for (const std::string& path : topic_files) note_topic_file(path.c_str());
  if (journal::end_notes() != 0) end_on_write_error();
  if (run.log.open(log_path.c_str(), "a") != 0) end_run(kStatusLog, static_cast<short>(errno));
}

void file_message(const index_file::MessageRecord& descriptor) {
  note_updated_topic(descriptor);

  const joined::JoinedRecord* found = joined::find_joined_record(descriptor.topic_path);
  if (found == nullptr) found = joined::add_joined_record(descriptor);
  if (found == nullptr) {
    // Only memory runs out: the list takes any number of topics.
    std::printf(frame::kErrorText, frame::kAddJoinedFailed);
    end_run(kStatusJoinedList, ENOMEM);
  }
  joined::JoinedRecord record = *found;
  // A message that cannot be filed ends the run, undone, like any other
  // failure: ending normally would let the cycle archive it unfiled.
  if (!open_topic_file(record)) end_run(kStatusTopicOpen, static_cast<short>(errno));

  // The topic file's own index no longer fits a rewritten file.
  if (std::strcmp(record.fopen_mode, kRewriteMode) == 0) {
    if (const char* own_index = paths::replace_path_parts(record.path, nullptr, nullptr, "QVX")) {
      dos::remove_file(own_index);
    }
  }

  copy_message(descriptor);

  char topic_name[kTopicNameSize];
  std::snprintf(topic_name, sizeof topic_name, kTopicNameFormat, descriptor.conference,
                descriptor.topic);
  run.log.printf(kLogLineFormat, topic_name, static_cast<unsigned long>(descriptor.number));
  end_on_stream_error(run.log);
}

void file_all_messages() {
  index_file::MessageRecord descriptor;
  while (index_file::read_descriptor(run.index, &descriptor) == 0) file_message(descriptor);
}

void finish_run() {
  // Everything written must be on the disk before the run may commit; a
  // run whose writes failed is rolled back and leaves JOINED.TXT as it was.
  if (run.topic_file.is_open() && run.topic_file.close() != 0) end_on_write_error();
  // Once for each file, however often the run switched between them.
  for (const std::string& path : run.written_files) {
    dos::Stream written;
    if (written.open(path.c_str(), "rb") != 0 || written.sync() != 0) end_on_write_error();
  }
  if (run.updated_list.is_open() && run.updated_list.close() != 0) end_on_write_error();
  if (run.log.is_open() && (run.log.sync() != 0 || run.log.close() != 0)) end_on_write_error();
  run.capture.close();
  run.index.close();

  if (joined::joined_change_count() > 0) {
    std::string temporary = joined::joined_temporary_path();
    if (journal::note_replace(temporary.c_str(), frame::joined_path()) != 0) end_on_write_error();
    joined::write_joined_list(&temporary);
  }
  std::string failed;
  if (journal::commit(&failed) != 0) {
    int error = errno;
    bool full = frame::report_write_failure(failed.c_str());
    frame::fatal_exit(full ? kStatusDiskFull : kStatusWriteFailed, static_cast<short>(error));
  }
  frame::fatal_exit(0, 0);
}

}  // namespace updater
