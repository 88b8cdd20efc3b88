#include "shared/message_header.h"

#include <climits>
#include <cstring>

namespace header {
namespace {

constexpr int kEnd = -1;
constexpr std::size_t kNameMax = kNameField - 1;

// White space as isspace has it in the C locale, which the tools never
// leave.
bool is_space(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

bool is_digit(int c) { return c >= '0' && c <= '9'; }

// Reads a line the way scanf reads a string: bytes as unsigned values, and
// the end at the length or at the first zero byte.
class Cursor {
 public:
  Cursor(const char* text, std::size_t length) : at_(text), end_(text + length) {}

  int peek() const { return at_ != end_ && *at_ != '\0' ? static_cast<unsigned char>(*at_) : kEnd; }

  // A white-space directive: any white space, none included.
  void skip_space() {
    while (is_space(peek())) ++at_;
  }

  // An ordinary character of the format.
  bool literal(char c) {
    if (peek() != static_cast<unsigned char>(c)) return false;
    ++at_;
    return true;
  }

  // %15[^stop]: 1 to 15 bytes other than `stop`, nothing skipped first.
  bool take_until(char stop, char* field) {
    std::size_t n = 0;
    while (n < kNameMax && peek() != kEnd && peek() != static_cast<unsigned char>(stop)) {
      ++at_;
      ++n;
    }
    return put(field, n);
  }

  // %15s: white space skipped, then 1 to 15 bytes up to white space.
  bool take_word(char* field) {
    skip_space();
    std::size_t n = 0;
    while (n < kNameMax && peek() != kEnd && !is_space(peek())) {
      ++at_;
      ++n;
    }
    return put(field, n);
  }

  // %lu and %u: white space skipped, an optional sign, digits, converted as
  // strtoul does: a '-' negates modulo 2^64, and a number past ULONG_MAX is
  // ULONG_MAX whatever its sign.
  bool take_number(unsigned long* value) {
    skip_space();
    bool negative = false;
    if (peek() == '+' || peek() == '-') negative = *at_++ == '-';
    if (!is_digit(peek())) return false;
    unsigned long v = 0;
    bool overflow = false;
    for (int c = peek(); is_digit(c); c = peek()) {
      unsigned long digit = static_cast<unsigned long>(c - '0');
      overflow = overflow || v > (ULONG_MAX - digit) / 10;
      if (!overflow) v = v * 10 + digit;
      ++at_;
    }
    *value = overflow ? ULONG_MAX : negative ? 0 - v : v;
    return true;
  }

  // The white-space directives and ordinary characters of a format without
  // conversions.
  bool text(const char* format) {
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
  // The `n` bytes just taken, zero-filled to the field's end.
  bool put(char* field, std::size_t n) const {
    if (n == 0) return false;
    std::memcpy(field, at_ - n, n);
    std::memset(field + n, 0, kNameField - n);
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
  // Converted into a copy: a line that fails part-way leaves `fields` alone.
  HeaderFields f;
  Cursor in(line, length);
  unsigned long number = 0;
  unsigned long char_count = 0;
  if (!in.take_until('/', f.conference) || !in.literal('/') || !in.take_word(f.topic) || !in.text(" #") ||
      !in.take_number(&number) || !in.text(", from ") || !in.take_until(',', f.author) || !in.text(", ") ||
      !in.take_number(&char_count)) {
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

}  // namespace header
