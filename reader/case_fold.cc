/*
 * Folds UTF-8 text in one pass from left to right and keeps no state between calls.
 * append_folded() lowers ASCII letters by arithmetic and gives other bytes to utf8_char(), which
 * returns a code point with its length or rejects the byte. An accepted code point is looked up in
 * kFoldings and replaced by up to three others, or copied when it has no entry.
 */
#include "reader/case_fold.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

#include "mime/charset.h"

namespace reader {
namespace {

struct Folding {
  std::uint32_t from;
  std::uint32_t to[3];  // unused places are 0
};

// The entries must be in ascending order of from, because append_folded() finds them by binary
// search.
constexpr Folding kFoldings[] = {
#include "reader/case_fold_table.inc"
};

// Decodes the UTF-8 character at the start of `rest` and returns its code point and byte count; the
// byte count is 0 when it is not a character (or is overlong, a surrogate or past U+10FFFF).
std::size_t utf8_char(std::string_view rest, std::uint32_t* c) {
  const unsigned char b0 = static_cast<unsigned char>(rest[0]);
  std::size_t n = 0;
  std::uint32_t min = 0;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    n = 2, *c = b0 & 0x1F, min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    n = 3, *c = b0 & 0x0F, min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    n = 4, *c = b0 & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  if (rest.size() < n) return 0;
  for (std::size_t i = 1; i < n; ++i) {
    const unsigned char b = static_cast<unsigned char>(rest[i]);
    if ((b & 0xC0) != 0x80) return 0;
    *c = (*c << 6) | (b & 0x3F);
  }
  // Catches what the first byte cannot show: E0 80 80 decodes to 0, which is below 0x800, so it is
  // overlong.
  if (*c < min || *c > 0x10FFFF || (*c >= 0xD800 && *c <= 0xDFFF)) return 0;
  return n;
}

}  // namespace

void append_folded(std::string_view text, std::string* out) {
  std::size_t at = 0;
  while (at < text.size()) {
    const unsigned char b = static_cast<unsigned char>(text[at]);
    if (b < 0x80) {
      out->push_back(b >= 'A' && b <= 'Z' ? static_cast<char>(b + ('a' - 'A'))
                                          : static_cast<char>(b));
      ++at;
      continue;
    }
    std::uint32_t c = 0;
    const std::size_t n = utf8_char(text.substr(at), &c);
    // Just one byte is copied, so decoding starts afresh at the next and a character after a stray
    // byte is still folded.
    if (n == 0) {
      out->push_back(static_cast<char>(b));
      ++at;
      continue;
    }
    const Folding* end = std::end(kFoldings);
    const Folding* f =
        std::lower_bound(std::begin(kFoldings), end, c,
                         [](const Folding& a, std::uint32_t v) { return a.from < v; });
    if (f != end && f->from == c) {
      for (std::uint32_t to : f->to) {
        if (to != 0) mime::append_utf8(out, to);
      }
    } else {
      out->append(text.substr(at, n));
    }
    at += n;
  }
}

std::string fold_case(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  append_folded(text, &out);
  return out;
}

}  // namespace reader
