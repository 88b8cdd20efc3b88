#include "indexer/trindex.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "indexer/message_file.h"
#include "indexer/message_index.h"
#include "platform/stream.h"
#include "shared/home_lock.h"
#include "shared/run_journal.h"
#include "shared/text_utils.h"
#include "shared/tool_frame.h"

namespace indexer {
namespace {

// A conference name may hold blanks; the path is the fourth field.
constexpr char kJoinedLineFormat[] = "%15[^/]/%15s %c %65s";
constexpr int kJoinedLineFields = 4;
constexpr char kMailMark[] = "YOUR";
constexpr char kInvalidJoinedFormat[] = "ERROR: Invalid JOINED record, the topics after it are not indexed: %s.\n";
constexpr short kDiskFullErrno = 28;

TopicHook topic_hook = nullptr;

bool is_blank(const char* s) {
  for (; *s != '\0'; ++s) {
    if (!std::isspace(static_cast<unsigned char>(*s))) return false;
  }
  return true;
}

void upper_case(char* s) {
  for (; *s != '\0'; ++s) *s = static_cast<char>(std::toupper(static_cast<unsigned char>(*s)));
}

// Mail topics are indexed by TRMAIL, never here.
bool is_mail_topic(char* path) {
  upper_case(path);
  return std::strstr(path, kMailMark) != nullptr;
}

// Opens a file named on the command line; on failure the name and the
// error text go to standard error.
bool open_argument(dos::Stream& stream, const char* path, const char* mode, ExitStatus* status) {
  if (stream.open(path, mode) == 0) return true;
  int error = errno;
  std::perror(path);
  status->code = kArgumentFileFailed;
  status->second = static_cast<short>(error);
  return false;
}

}  // namespace

void set_topic_hook_for_test(TopicHook hook) { topic_hook = hook; }

char* next_topic_file(dos::Stream& joined, dos::Stream* selection) {
  for (;;) {
    const char* line = read_message_line(joined);
    if (line == nullptr) return nullptr;
    // The updater's sort puts empty lines first.
    if (is_blank(line)) continue;
    char conference[16];
    char topic[16];
    char mode = 0;
    if (std::sscanf(line, kJoinedLineFormat, conference, topic, &mode, name_buffer) != kJoinedLineFields) {
      text::strip_trailing(line_buffer, '\n');
      std::printf(kInvalidJoinedFormat, line_buffer);
      return nullptr;
    }
    if (selection == nullptr) {
      if (!is_mail_topic(name_buffer)) return name_buffer;
      continue;
    }
    selection->rewind();
    char wanted[kSelectionLineSize];
    while (selection->gets(wanted, sizeof wanted) != nullptr) {
      text::strip_trailing(wanted, '\n');
      if (wanted[0] == '\0' || std::strstr(line, wanted) == nullptr) continue;
      if (!is_mail_topic(name_buffer)) return name_buffer;
    }
  }
}

void index_capture(char* path) {
  direct_mode = true;
  disk_full = false;
  index_message_file(path, 0, nullptr);
}

ExitStatus index_joined_topics(const char* selection_path, const char* missing_path,
                               unsigned short break_baseline) {
  ExitStatus status;
  disk_full = false;
  dos::Stream selection;
  dos::Stream missing;
  if (selection_path != nullptr && !open_argument(selection, selection_path, "r", &status)) return status;
  if (missing_path != nullptr && !open_argument(missing, missing_path, "a", &status)) return status;

  dos::Stream joined;
  if (joined.open(frame::joined_path(), "r") != 0) {
    status.code = kJoinedFileFailed;
    status.second = static_cast<short>(errno);
    return status;
  }
  for (;;) {
    char* topic_file = next_topic_file(joined, selection.is_open() ? &selection : nullptr);
    // A break key lets the current file finish and starts no other; so
    // does a full disk.
    if (topic_file == nullptr || frame::break_count() != break_baseline || disk_full) break;
    if (topic_hook != nullptr) topic_hook(topic_file);
    index_line_counter = 0;
    index_message_file(topic_file, 1, missing.is_open() ? &missing : nullptr);
  }
  joined.close();
  // The missing-message file's lines must reach the disk.
  if (missing.is_open() && missing.close() != 0 && errno == kDiskFullErrno && !disk_full) {
    disk_full = true;
    std::printf(frame::kErrorText, frame::kOutOfDiskSpace);
  }
  if (disk_full) {
    status.code = kDiskFullStatus;
    status.second = kDiskFullErrno;
  }
  std::fflush(stdout);
  return status;
}

void run_trindex(int argc, char** argv) {
  frame::start_frame(argv[0]);
  const char* home = frame::locate_home();
  if (argc > 1 && (argv[1][0] == '-' || argv[1][0] == '/')) {
    index_capture(argv[1] + 1);
    if (disk_full) frame::fatal_exit(kDiskFullStatus, kDiskFullErrno);
    frame::fatal_exit(0, 0);
  }
  // List mode works on the topic files: one run at a time in the home
  // directory, and an update that was cut short is put right first.
  frame::lock_home(home);
  journal::recover(home);
  ExitStatus status = index_joined_topics(argc > 1 ? argv[1] : nullptr, argc > 2 ? argv[2] : nullptr, 0);
  frame::fatal_exit(status.code, status.second);
}

}  // namespace indexer
