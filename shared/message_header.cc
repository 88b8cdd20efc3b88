#include "shared/message_header.h"

#include <climits>
#include <cstring>

namespace shared {
namespace {

constexpr int kEnd = -1;
constexpr std::size_t kNameMax = kNameField - 1;
// A digit takes a number past ULONG_MAX when it follows more than
// ULONG_MAX / 10, or follows exactly that and is more than ULONG_MAX % 10.
constexpr unsigned long kTenthOfMax = ULONG_MAX / 10;
constexpr unsigned long kLastDigitOfMax = ULONG_MAX % 10;

// Tests for white space as isspace has it in the C locale, which the tools
// never leave.
bool is_space(int c) { return c == ' ' || static_cast<unsigned>(c - '\t') <= '\r' - '\t'; }

bool is_digit(int c) { return static_cast<unsigned>(c - '0') <= 9; }

// Holds a line as scanf reads a string: bytes as unsigned values, up to the
// length or the first zero byte.
class Cursor {
 public:
  Cursor(const char* text, std::size_t length) : at_(text), end_(text + length) {
    if (const void* zero = std::memchr(text, '\0', length)) end_ = static_cast<const char*>(zero);
  }

  int peek() const { return at_ != end_ ? static_cast<unsigned char>(*at_) : kEnd; }

  // A white-space directive matches any white space, including none.
  void skip_space() {
    while (at_ != end_ && is_space(static_cast<unsigned char>(*at_))) ++at_;
  }

  // An ordinary character of the format matches itself.
  bool literal(char c) {
    if (at_ == end_ || *at_ != c) return false;
    ++at_;
    return true;
  }

  // %15[^stop] takes 1 to 15 bytes other than `stop`, with nothing skipped
  // first.
  bool take_until(char stop, char* field) {
    const char* start = at_;
    const char* limit = name_limit();
    while (at_ != limit && *at_ != stop) ++at_;
    return put(field, start);
  }

  // %15s skips white space, then takes 1 to 15 bytes up to white space.
  bool take_word(char* field) {
    skip_space();
    const char* start = at_;
    const char* limit = name_limit();
    while (at_ != limit && !is_space(static_cast<unsigned char>(*at_))) ++at_;
    return put(field, start);
  }

  // %lu and %u skip white space, take an optional sign and digits, and convert
  // them as strtoul does: a '-' negates in unsigned arithmetic, and a number
  // past ULONG_MAX is ULONG_MAX whatever its sign.
  bool take_number(unsigned long* value) {
    skip_space();
    bool negative = false;
    if (peek() == '+' || peek() == '-') negative = *at_++ == '-';
    if (!is_digit(peek())) return false;
    unsigned long v = 0;
    bool overflow = false;
    for (; at_ != end_ && is_digit(*at_); ++at_) {
      unsigned long digit = static_cast<unsigned long>(*at_ - '0');
      if (v > kTenthOfMax || (v == kTenthOfMax && digit > kLastDigitOfMax)) overflow = true;
      v = v * 10 + digit;
    }
    *value = overflow ? ULONG_MAX : negative ? 0 - v : v;
    return true;
  }

  // Matches the white-space directives and ordinary characters of a format
  // without conversions. Text that holds the format's characters as they stand
  // matches in one compare: a run of the format's white space inside it meets
  // exactly itself, and one at its end carries on over any white space.
  bool text(const char* format) {
    std::size_t n = std::strlen(format);
    if (static_cast<std::size_t>(end_ - at_) >= n && std::memcmp(at_, format, n) == 0) {
      at_ += n;
      if (n > 0 && is_space(static_cast<unsigned char>(format[n - 1]))) skip_space();
      return true;
    }
    for (; *format != '\0'; ++format) {
      if (is_space(static_cast<unsigned char>(*format))) {
        skip_space();
      } else if (!literal(*format)) {
        return false;
      }
    }
    return true;
  }

 private:
  const char* name_limit() const {
    return static_cast<std::size_t>(end_ - at_) > kNameMax ? at_ + kNameMax : end_;
  }

  // Copies the bytes from `start` to here, zero-filled to the field's end.
  bool put(char* field, const char* start) const {
    std::size_t n = static_cast<std::size_t>(at_ - start);
    if (n == 0) return false;
    std::memset(field, 0, kNameField);
    std::memcpy(field, start, n);
    return true;
  }

  const char* at_;
  const char* end_;
};

}  // namespace

bool may_be_header_line(const char* line, std::size_t length) {
  if (length < 2 || line[0] == '/') return false;
  std::size_t window = length - 1 < kNameMax ? length - 1 : kNameMax;
  return std::memchr(line + 1, '/', window) != nullptr;
}

bool read_header_line(const char* line, std::size_t length, HeaderFields* fields) {
  if (!may_be_header_line(line, length)) return false;
  // The fields are converted into a copy, so a line that fails part-way leaves
  // `fields` alone.
  HeaderFields f;
  Cursor in(line, length);
  unsigned long number = 0;
  unsigned long char_count = 0;
  if (!in.take_until('/', f.conference) || !in.literal('/') || !in.take_word(f.topic) ||
      !in.text(" #") || !in.take_number(&number) || !in.text(", from ") ||
      !in.take_until(',', f.author) || !in.text(", ") || !in.take_number(&char_count)) {
    return false;
  }
  f.number = static_cast<std::uint32_t>(number);
  f.char_count = static_cast<std::uint32_t>(static_cast<unsigned>(char_count));
  *fields = f;
  return true;
}

std::uint32_t read_comment_number(const char* text, std::size_t length, const char* prefix) {
  Cursor in(text, length);
  unsigned long number = 0;
  if (!in.text(prefix) || !in.take_number(&number)) return 0;
  return static_cast<unsigned>(number);
}

}  // namespace shared
