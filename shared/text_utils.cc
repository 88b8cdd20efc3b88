#include "shared/text_utils.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

#include "platform/dos.h"

namespace shared {
namespace {

constexpr int kMaxHexDigits = 3;
// scan_text reads in blocks of this many bytes.
constexpr std::size_t kScanBlock = 1 << 16;

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Returns the byte a one-letter escape stands for, or -1 when there is no such
// escape.
int simple_escape(char c) {
  switch (c) {
    case '"':
      return '"';
    case '\\':
      return '\\';
    case 'a':
      return 0x07;
    case 'b':
      return 0x08;
    case 'f':
      return 0x0C;
    case 'n':
      return 0x0A;
    case 'r':
      return 0x0D;
    case 't':
      return 0x09;
    default:
      return -1;
  }
}

// Splits the text in place into the slots and ends the slot list with a
// null pointer; returns the number of lines.
int split_lines(char** slot, char* text, std::size_t size, int slots, bool decode) {
  int count = 1;
  slot[0] = text;
  char* line = text;
  bool line_decoded = false;
  for (std::size_t i = 0; i < size; ++i) {
    if (text[i] == '\n') {
      text[i] = '\0';
      if (count == slots - 1) break;  // the rest of the text is not kept
      if (i + 1 < size) {
        line = text + i + 1;
        slot[count++] = line;
        line_decoded = false;
      }
    } else if (text[i] == '\r') {
      // The first CR ends the line's string; later bytes up to the LF
      // belong to no line.
      text[i] = '\0';
      if (decode && !line_decoded) {
        decode_escapes(line);
        line_decoded = true;
      }
    }
  }
  slot[count] = nullptr;
  return count;
}

}  // namespace

int load_lines(const char* file_name, LineArray& lines, int slots, bool decode) {
  platform::Stream file;
  if (file.open(file_name, "rb") != 0) return -1;
  std::int64_t length = file.length();
  if (length < 0) return -2;

  // Slot 0 and the null entry after it need two slots at least.
  if (slots < 2) return -3;
  std::size_t slot_bytes = static_cast<std::size_t>(slots) * sizeof(char*);
  if (static_cast<std::uint64_t>(length) > SIZE_MAX - slot_bytes - 1) return -3;
  std::size_t size = static_cast<std::size_t>(length);
  char** block = static_cast<char**>(std::malloc(slot_bytes + size + 1));
  if (block == nullptr) return -3;
  lines.reset(block);

  char* text = reinterpret_cast<char*>(block) + slot_bytes;
  if (file.read(text, size) != size) return -4;
  if (file.close() != 0) return -5;
  text[size] = '\0';
  return split_lines(block, text, size, slots, decode);
}

char* decode_escapes(char* line) {
  char* read = line;
  char* write = line;
  while (*read != '\0') {
    if (*read != '\\') {
      *write++ = *read++;
      continue;
    }
    int simple = simple_escape(read[1]);
    if (simple >= 0) {
      *write++ = static_cast<char>(simple);
      read += 2;
      continue;
    }
    if (read[1] == 'x' && hex_value(read[2]) >= 0) {
      const char* digit = read + 2;
      unsigned value = 0;
      for (int n = 0; n < kMaxHexDigits && hex_value(*digit) >= 0; ++n, ++digit) {
        value = value * 16 + static_cast<unsigned>(hex_value(*digit));
      }
      *write++ = static_cast<char>(value & 0xFF);
      read = const_cast<char*>(digit);
      continue;
    }
    // This is not an escape (another byte, x without a digit, or the line's
    // end), so the backslash stands for itself and the byte after it is decoded
    // next as usual.
    *write++ = *read++;
  }
  // The decoded text is never longer, so clear what it no longer covers.
  std::memset(write, 0, static_cast<std::size_t>(read - write));
  return line;
}

int wildcard_match(std::string_view text, const char* pattern) {
  // This follows the rules of the recursive reading (a '*' lets the rest start
  // at each later position where a text byte remains; a last '*' takes all),
  // stepping back to the latest '*' only: a later '*' can take whatever an
  // earlier one would have given up, so going further back never helps. So a
  // line of any length costs at most its length times the pattern's. The text
  // ends at its first NUL, as a C string does.
  const char* t = text.data();
  const char* end = t + text.size();
  if (const void* nul = std::memchr(t, '\0', text.size())) end = static_cast<const char*>(nul);
  const char* star = nullptr;  // the latest '*' that is not the last byte
  const char* mark = nullptr;  // where the rest after it was last tried
  const char* p = pattern;
  for (;;) {
    if (*p == '*') {
      if (p[1] == '\0') return 1;
      // The rest is tried only where a text byte remains, so a pattern
      // ending in two asterisks needs at least one byte for them.
      if (t != end) {
        star = p;
        mark = t;
        ++p;
        continue;
      }
    } else if (*p == '\0') {
      if (t == end) return 1;
    } else if (t != end && (*p == '?' || *p == '%' || *p == *t)) {
      ++p;
      ++t;
      continue;
    }
    // On a mismatch, the rest after the latest '*' starts one byte later.
    if (star == nullptr || ++mark == end) return 0;
    t = mark;
    p = star + 1;
  }
}

int wildcard_match(const char* text, const char* pattern) {
  return wildcard_match(std::string_view(text), pattern);
}

std::size_t line_parts(std::size_t characters) {
  return characters <= kLinePart ? 1 : (characters + kLinePart - 1) / kLinePart;
}

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (platform::upper_ascii(text[i]) != platform::upper_ascii(prefix[i])) return false;
  }
  return true;
}

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && starts_with_ignoring_case(a, b);
}

char* upper_case(char* s) {
  for (char* p = s; *p != '\0'; ++p) *p = platform::upper_ascii(*p);
  return s;
}

std::string upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = platform::upper_ascii(c);
  return out;
}

char* strip_trailing(char* s, char c) {
  std::size_t n = std::strlen(s);
  while (n > 0 && s[n - 1] == c) s[--n] = '\0';
  return s;
}

char* replace_char(char* s, char find, char put) {
  for (char* p = s; *p != '\0'; ++p) {
    if (*p == find) *p = put;
  }
  return s;
}

bool scan_text(platform::Stream& file, std::int64_t from, TextScan* scan,
               std::span<HashedRange> ranges) {
  constexpr char kEndMark = '\x1a';
  // FNV-1a gives the same value however the bytes are cut into blocks.
  constexpr std::uint64_t kHashBasis = 0xCBF29CE484222325ull;
  constexpr std::uint64_t kHashPrime = 0x100000001B3ull;
  *scan = TextScan{};
  for (HashedRange& range : ranges) range.hash = kHashBasis;
  if (file.seek(from, SEEK_SET) != 0) return false;
  std::unique_ptr<char[]> block(new char[kScanBlock]);
  std::int64_t at = from;
  bool after_cr = false;
  std::size_t got;
  while ((got = file.read(block.get(), kScanBlock)) > 0) {
    const char* data = block.get();
    const char* end = data + got;
    for (HashedRange& range : ranges) {
      std::int64_t first = std::max(range.from, at);
      std::int64_t last = std::min(range.to, at + static_cast<std::int64_t>(got));
      for (std::int64_t i = first; i < last; ++i) {
        range.hash = (range.hash ^ static_cast<unsigned char>(data[i - at])) * kHashPrime;
      }
    }
    if (!scan->bare_line_feed) {
      for (const char* lf = data; (lf = static_cast<const char*>(
                                       std::memchr(lf, '\n', static_cast<std::size_t>(end - lf))));
           ++lf) {
        if (lf == data ? !after_cr : lf[-1] != '\r') {
          scan->bare_line_feed = true;
          break;
        }
      }
    }
    after_cr = end[-1] == '\r';
    if (!scan->text_after_mark) {
      const char* mark = data;
      if (!scan->end_mark) {
        mark = static_cast<const char*>(std::memchr(data, kEndMark, got));
        scan->end_mark = mark != nullptr;
      }
      for (; mark != nullptr && mark < end; ++mark) {
        if (*mark != kEndMark) {
          scan->text_after_mark = true;
          break;
        }
      }
    }
    at += static_cast<std::int64_t>(got);
  }
  return !file.error();
}

bool text_after_end_mark(const char* file_name) {
  platform::Stream raw;
  if (raw.open(file_name, "rb") != 0) return false;
  TextScan scan;
  return scan_text(raw, 0, &scan) && scan.text_after_mark;
}

}  // namespace shared
