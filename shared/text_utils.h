// Provides text utilities for zero-terminated byte strings: whole files as line
// arrays, backslash escapes, wildcards, in-place edits and the line count of a
// long line.
#ifndef CORVANE_SHARED_TEXT_UTILS_H
#define CORVANE_SHARED_TEXT_UTILS_H

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

namespace platform {
class Stream;
}

namespace shared {

// Holds the line array: `slots` line pointers followed by the file's text, in
// one allocation that the caller owns.
struct FreeBlock {
  void operator()(char** block) const { std::free(block); }
};
using LineArray = std::unique_ptr<char*[], FreeBlock>;

// Reads a whole file with one read into one allocation and splits it into lines
// in place (LF ends a line, CR ends its text). At most slots - 1 lines are
// kept, and a null pointer follows the last. With `decode`, a line is decoded
// at its first CR. Returns the number of lines (at least 1), or -1 when the
// file cannot be opened, -2 when its size is unknown, -3 when there is no
// memory (or fewer than 2 slots), -4 on a short read, and -5 when the close
// failed. After -4 or -5 `lines` holds the block.
int load_lines(const char* file_name, LineArray& lines, int slots, bool decode);

// Decodes backslash escapes in place; returns the line.
char* decode_escapes(char* line);

// Returns 1 when the whole text matches the whole pattern ('*', '?', '%').
int wildcard_match(const char* text, const char* pattern);
// Does the same over a text of a given length (which ends at its first NUL).
int wildcard_match(std::string_view text, const char* pattern);

// A message file's line is read in parts of at most this many characters
// (the indexer's line buffer less its zero), and each part counts as a line.
constexpr std::size_t kLinePart = 1023;

// Returns how many lines a line of `characters` characters counts for, its line
// end counted as one character: the number of its parts of kLinePart, at least
// 1.
std::size_t line_parts(std::size_t characters);

// Removes every trailing `c`; returns s.
char* strip_trailing(char* s, char c);

// Replaces every `find` by `put`; returns s.
char* replace_char(char* s, char find, char put);

// Returns true when bytes other than Ctrl-Z follow the file's first Ctrl-Z.
// Read as text, a file ends at that mark, so what follows it is never seen (and
// a rewrite of the file would drop it). Returns false when the file cannot be
// read.
bool text_after_end_mark(const char* file_name);

// Says what the raw bytes of a file hold that a copy through text-mode streams
// would not give back as they are: the copy ends at the first Ctrl-Z and writes
// every LF as CR LF.
struct TextScan {
  bool end_mark = false;         // a Ctrl-Z
  bool text_after_mark = false;  // a byte other than Ctrl-Z after the first Ctrl-Z
  bool bare_line_feed = false;   // an LF without a CR before it
};

// Names a part of a file, [from, to), and a 64-bit hash of its bytes.
struct HashedRange {
  std::int64_t from = 0;
  std::int64_t to = 0;
  std::uint64_t hash = 0;
};

// Reads `file` (open in binary) from `from` to its end into `scan`, and hashes
// each range (ranges lie at or after `from`). The byte before `from` counts as
// no CR, so start at a line's start. Returns false when a read failed.
bool scan_text(platform::Stream& file, std::int64_t from, TextScan* scan,
               std::span<HashedRange> ranges = {});

// upper_case changes s in place to DOS's upper case (platform::upper_ascii) and
// returns it; upper returns a copy in that case.
char* upper_case(char* s);
std::string upper(std::string_view text);
// Say whether two texts are the same but for the case of a to z (field names,
// host names), and whether one begins with the other in that way.
bool equal_ignoring_case(std::string_view a, std::string_view b);
bool starts_with_ignoring_case(std::string_view text, std::string_view prefix);

// Reads a count, a length or a number that cannot be negative: decimal digits
// only (no sign, no blank), the whole text, within the range of Number. Returns
// false for anything else; *value may then hold the digits read before the
// first other character, as std::from_chars leaves it.
template <typename Number>
bool read_number(std::string_view text, Number* value) {
  if (text.empty() || text[0] < '0' || text[0] > '9') return false;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), *value);
  return error == std::errc() && end == text.data() + text.size();
}

}  // namespace shared

#endif
