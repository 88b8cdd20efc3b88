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
constexpr std::size_t kLinePart = shared::kLinePart;

// No capture begins with these headers: each holds bytes that a service's text never puts first.
struct KnownHeader {
  std::string_view bytes;
  const char* looks;
};
constexpr KnownHeader kBinaryHeaders[] = {
    {"\177ELF", "it looks like a program (ELF)"},
    {"\xfe\xed\xfa\xce", "it looks like a program (Mach-O)"},
    {"\xfe\xed\xfa\xcf", "it looks like a program (Mach-O)"},
    {"\xce\xfa\xed\xfe", "it looks like a program (Mach-O)"},
    {"\xcf\xfa\xed\xfe", "it looks like a program (Mach-O)"},
    {"\xca\xfe\xba\xbe", "it looks like a program (Mach-O or Java)"},
    {"\x1f\x8b\x08", "it looks like compressed data (gzip); unpack it first"},
    {"PK\x03\x04", "it looks like compressed data (zip); unpack it first"},
    {std::string_view("\3757zXZ\0", 6), "it looks like compressed data (xz); unpack it first"},
    {"\x28\xb5\x2f\xfd", "it looks like compressed data (zstd); unpack it first"},
    {"7z\xbc\xaf\x27\x1c", "it looks like compressed data (7z); unpack it first"},
};
// A DOS or Windows program begins with these two letters, and its header
// holds NUL bytes at once; a text that begins with them holds none there.
constexpr std::string_view kDosProgram = "MZ";
constexpr std::size_t kDosHeader = 64;
// bzip2's header is letters and a digit, so only the whole of it tells.
constexpr std::string_view kBzip2 = "BZh";
constexpr std::string_view kBzip2Block = "1AY&SY";
// Fewer NUL bytes than this are line noise in a text, however short it is.
constexpr std::size_t kNoiseNuls = 32;

bool begins_with(const char* line, std::size_t length, const char* prefix) {
  std::size_t n = std::strlen(prefix);
  return length >= n && std::memcmp(line, prefix, n) == 0;
}

}  // namespace

const char* capture_file_name(CaptureKind kind) {
  switch (kind) {
    case CaptureKind::kMessages:
      return "NEWMESS.TXT";
    case CaptureKind::kMail:
      return "NEWMAIL.TXT";
    case CaptureKind::kSessionLog:
      return "SESSION.TXT";
  }
  return "";
}

const char* capture_kind_words(CaptureKind kind) {
  switch (kind) {
    case CaptureKind::kMessages:
      return "conference messages";
    case CaptureKind::kMail:
      return "mail";
    case CaptureKind::kSessionLog:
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
  shared::HeaderFields fields;
  if (after_separator_ && shared::read_header_line(line, length, &fields)) {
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
  if (messages_) return CaptureKind::kMessages;
  if (first_line_is_sender_) return CaptureKind::kMail;
  return CaptureKind::kSessionLog;
}

int recognise_capture_file(const char* host_path, CaptureKind* kind, KindScanner* scanned) {
  platform::Stream file;
  if (file.open_host_for_reading(host_path, "rb") != 0) return -1;
  KindScanner scanner;
  shared::LineReader reader;
  bool certain = false;
  while (!certain && reader.read(file)) {
    // The parser reads a line in parts of at most 1023 characters, so they are fed that way.
    std::string_view line = reader.line();
    do {
      std::size_t part = line.size() < kLinePart ? line.size() : kLinePart;
      certain = scanner.feed(line.data(), part);
      line.remove_prefix(part);
    } while (!certain && !line.empty());
  }
  if (!certain && file.error()) {
    if (errno == 0) errno = EIO;
    return -1;
  }
  *kind = scanner.kind();
  if (scanned != nullptr) *scanned = scanner;
  return 0;
}

// A capture comes from a real service, and any byte may come in one: Latin-1 and UTF-8, control
// characters, a stray NUL from the line, even a tail of NUL bytes where a crash cut the file short.
// So a capture is never judged by its characters, only by what no capture begins with: the header
// of a program or of compressed data, or a first block of which a quarter or more is NUL bytes
// (leaving out a run of them at its end), as in a program, a UTF-16 text or a file of zeros. A real
// capture passes both tests.
const char* binary_look(std::string_view block) {
  for (const KnownHeader& header : kBinaryHeaders) {
    if (block.substr(0, header.bytes.size()) == header.bytes) return header.looks;
  }
  if (block.substr(0, kDosProgram.size()) == kDosProgram &&
      block.substr(0, kDosHeader).find('\0') != std::string_view::npos) {
    return "it looks like a program (DOS or Windows)";
  }
  if (block.size() >= kBzip2.size() + 1 + kBzip2Block.size() &&
      block.substr(0, kBzip2.size()) == kBzip2 && block[kBzip2.size()] >= '1' &&
      block[kBzip2.size()] <= '9' &&
      block.substr(kBzip2.size() + 1, kBzip2Block.size()) == kBzip2Block) {
    return "it looks like compressed data (bzip2); unpack it first";
  }
  std::size_t end = block.find_last_not_of('\0');
  if (end == std::string_view::npos)
    return block.empty() ? nullptr : "it holds nothing but NUL bytes";
  std::string_view judged = block.substr(0, end + 1);
  std::size_t nuls = 0;
  for (char c : judged) nuls += c == '\0';
  if (nuls >= kNoiseNuls && nuls * 4 >= judged.size())
    return "a quarter or more of its first bytes are NUL bytes, as in a program or a UTF-16 text";
  return nullptr;
}

const char* contradicted_kind(CaptureKind given, const KindScanner& scanned) {
  // A mail may quote a conference message, so its first line tells.
  CaptureKind looks = scanned.starts_as_mail() ? CaptureKind::kMail : scanned.kind();
  // A text of neither kind says nothing against any kind (an evening without messages leaves a
  // capture without one).
  if (looks == CaptureKind::kSessionLog || looks == given) return nullptr;
  return capture_kind_words(looks);
}

}  // namespace session
