#include "session/capture_kind.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "shared/message_header.h"
#include "shared/text_utils.h"

namespace session {

namespace {

constexpr std::size_t kLongSeparator = 26;
constexpr std::size_t kShortSeparator = 10;
constexpr char kSender[] = "From: ";
constexpr char kResentSender[] = "Resent-From: ";
// The message parser reads a line in parts of at most this many characters.
constexpr std::size_t kLinePart = text::kLinePart;
constexpr std::size_t kReadBlock = 1 << 20;

bool begins_with(const char* line, std::size_t length, const char* prefix) {
  std::size_t n = std::strlen(prefix);
  return length >= n && std::memcmp(line, prefix, n) == 0;
}

// Cuts blocks of bytes into lines (or parts of long lines) for a scanner.
class LineSplitter {
 public:
  explicit LineSplitter(KindScanner& scanner) : scanner_(scanner) {}

  // Feeds the complete lines in the block; true once the kind is certain.
  bool push(const char* data, std::size_t size) {
    while (size > 0) {
      std::size_t room = kLinePart - pending_.size();
      std::size_t window = size < room ? size : room;
      const char* end = static_cast<const char*>(std::memchr(data, '\n', window));
      if (end != nullptr) {
        std::size_t n = static_cast<std::size_t>(end - data) + 1;
        if (feed_with_pending(data, n)) return true;
        data += n;
        size -= n;
      } else if (size >= room) {
        if (feed_with_pending(data, room)) return true;
        data += room;
        size -= room;
      } else {
        pending_.append(data, size);
        return false;
      }
    }
    return false;
  }

  // Feeds a last line without a line end.
  void finish() {
    if (!pending_.empty()) scanner_.feed(pending_.data(), pending_.size());
    pending_.clear();
  }

 private:
  bool feed_with_pending(const char* data, std::size_t n) {
    if (pending_.empty()) return scanner_.feed(data, n);
    pending_.append(data, n);
    bool done = scanner_.feed(pending_.data(), pending_.size());
    pending_.clear();
    return done;
  }

  KindScanner& scanner_;
  std::string pending_;
};

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

const char* capture_file_name(CaptureKind kind) {
  switch (kind) {
    case CaptureKind::messages: return "NEWMESS.TXT";
    case CaptureKind::mail: return "NEWMAIL.TXT";
    case CaptureKind::session_log: return "SESSION.TXT";
  }
  return "";
}

const char* capture_kind_words(CaptureKind kind) {
  switch (kind) {
    case CaptureKind::messages: return "conference messages";
    case CaptureKind::mail: return "mail";
    case CaptureKind::session_log: return "session log";
  }
  return "";
}

bool is_separator_text(const char* line, std::size_t length) {
  std::size_t equals = 0;
  while (equals < length && line[equals] == '=') ++equals;
  if (equals != kLongSeparator && equals != kShortSeparator) return false;
  std::size_t rest = length - equals;
  const char* end = line + equals;
  return (rest == 1 && end[0] == '\n') || (rest == 2 && end[0] == '\r' && end[1] == '\n');
}

bool is_sender_text(const char* line, std::size_t length) {
  return begins_with(line, length, kSender) || begins_with(line, length, kResentSender);
}

bool is_empty_text(const char* line, std::size_t length) {
  return (length == 1 && line[0] == '\n') || (length == 2 && line[0] == '\r' && line[1] == '\n');
}

bool KindScanner::feed(const char* line, std::size_t length) {
  if (messages_) return true;
  header::HeaderFields fields;
  if (after_separator_ && header::read_header_line(line, length, &fields)) {
    messages_ = true;
    return true;
  }
  after_separator_ = is_separator_text(line, length);
  if (!first_line_seen_ && !is_empty_text(line, length)) {
    first_line_seen_ = true;
    first_line_is_sender_ = is_sender_text(line, length);
  }
  return false;
}

CaptureKind KindScanner::kind() const {
  if (messages_) return CaptureKind::messages;
  if (first_line_is_sender_) return CaptureKind::mail;
  return CaptureKind::session_log;
}

CaptureKind recognise_capture_text(std::string_view bytes) {
  KindScanner scanner;
  LineSplitter splitter(scanner);
  if (!splitter.push(bytes.data(), bytes.size())) splitter.finish();
  return scanner.kind();
}

int recognise_capture_file(const char* host_path, CaptureKind* kind) {
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(host_path, "rb"));
  if (!file) return -1;
  KindScanner scanner;
  LineSplitter splitter(scanner);
  std::vector<char> block(kReadBlock);
  bool certain = false;
  while (!certain) {
    std::size_t got = std::fread(block.data(), 1, block.size(), file.get());
    if (got == 0) break;
    certain = splitter.push(block.data(), got);
  }
  if (!certain && std::ferror(file.get())) {
    if (errno == 0) errno = EIO;
    return -1;
  }
  if (!certain) splitter.finish();
  *kind = scanner.kind();
  return 0;
}

}  // namespace session
