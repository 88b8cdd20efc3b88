/*
 * Judges a captured text by running its lines through a small state machine.
 * recognise_capture_file reads the file line by line, cuts long lines into parts and feeds them to
 * a KindScanner, whose flags carry what earlier lines showed; kind() then ranks those flags into
 * one answer. contradicted_kind takes such a scanner afterwards and weighs what the text looks
 * like against the kind it was given as.
 */
#include "session/capture_kind.h"

#include <cerrno>
#include <cstring>
#include <string_view>

#include "platform/stream.h"
#include "shared/line_reader.h"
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

bool begins_with(const char* line, std::size_t length, const char* prefix) {
  std::size_t n = std::strlen(prefix);
  return length >= n && std::memcmp(line, prefix, n) == 0;
}

}  // namespace

const char* capture_file_name(CaptureKind kind) {
  switch (kind) {
    case CaptureKind::messages:
      return "NEWMESS.TXT";
    case CaptureKind::mail:
      return "NEWMAIL.TXT";
    case CaptureKind::session_log:
      return "SESSION.TXT";
  }
  return "";
}

const char* capture_kind_words(CaptureKind kind) {
  switch (kind) {
    case CaptureKind::messages:
      return "conference messages";
    case CaptureKind::mail:
      return "mail";
    case CaptureKind::session_log:
      return "session log";
  }
  return "";
}

bool is_separator_text(const char* line, std::size_t length) {
  std::size_t equals = 0;
  while (equals < length && line[equals] == '=') ++equals;
  // The whole run of '=' is counted before it is compared, so 11 of them are refused rather than
  // taken as 10 and a rest.
  if (equals != kLongSeparator && equals != kShortSeparator) return false;
  std::size_t rest = length - equals;
  const char* end = line + equals;
  // The rest must be the line end alone: a blank before CR LF makes it 3 long, and a last line
  // without a line end leaves 0, so neither passes.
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
  // after_separator_ still speaks of the line before this one, since it is renewed only below. A
  // line that fails as a header falls through and may itself be a separator.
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
  // Messages outrank a sender line, so a mail that quotes a message comes out as messages here;
  // contradicted_kind asks starts_as_mail first for that reason.
  if (messages_) return CaptureKind::messages;
  if (first_line_is_sender_) return CaptureKind::mail;
  return CaptureKind::session_log;
}

int recognise_capture_file(const char* host_path, CaptureKind* kind, KindScanner* scanned) {
  dos::Stream file;
  if (file.open_host_for_reading(host_path, "rb") != 0) return -1;
  KindScanner scanner;
  text::LineReader reader;
  bool certain = false;
  while (!certain && reader.read(file)) {
    // The parser reads a line in parts of at most 1023 characters: so are
    // they fed.
    std::string_view line = reader.line();
    // A line of 5002 characters goes in as four parts of 1023 and one of 910, and each part counts
    // as a line of its own to the scanner.
    do {
      std::size_t part = line.size() < kLinePart ? line.size() : kLinePart;
      certain = scanner.feed(line.data(), part);
      line.remove_prefix(part);
    } while (!certain && !line.empty());
  }
  // A read error matters only while the kind is open. On -1 neither *kind nor *scanned is written,
  // and errno is made nonzero so that the caller has a cause to report.
  if (!certain && file.error()) {
    if (errno == 0) errno = EIO;
    return -1;
  }
  *kind = scanner.kind();
  if (scanned != nullptr) *scanned = scanner;
  return 0;
}

const char* contradicted_kind(CaptureKind given, const KindScanner& scanned) {
  // A mail may quote a conference message: its first line tells.
  CaptureKind looks = scanned.starts_as_mail() ? CaptureKind::mail : scanned.kind();
  // A text of neither kind says nothing against any (an evening without
  // messages leaves a capture without one).
  if (looks == CaptureKind::session_log || looks == given) return nullptr;
  return capture_kind_words(looks);
}

}  // namespace session
