// Reads the header line of a conference message and the number of its comment
// line without the C library's scanf, but exactly as scanf reads them: the same
// lines are accepted, with the same fields, byte for byte.
//
// A header line is what the format kHeaderFormat converts in full:
// conference (1 to 15 characters before a '/'), topic (1 to 15 characters
// up to white space), '#' and the message number, ", from ", the author
// (1 to 15 characters before a ','), ", " and the character count. What
// follows the count is not looked at. A line ends at its length or at its
// first zero byte, whichever comes first.
#ifndef CORVANE_SHARED_MESSAGE_HEADER_H
#define CORVANE_SHARED_MESSAGE_HEADER_H

#include <cstddef>
#include <cstdint>

namespace shared {

// This is the scanf format that read_header_line applies; the fuzz target
// checks the two against each other.
inline constexpr char kHeaderFormat[] = "%15[^/]/%15s #%lu, from %15[^,], %u chars,";

constexpr std::size_t kNameField = 16;  // at most 15 characters and the zero

// Holds a header line's fields. The names are zero-filled to the end of their
// fields. The message number is read as an unsigned long (%lu) and kept in 32
// bits, as the index records hold it; the count is read as an unsigned (%u).
struct HeaderFields {
  char conference[kNameField];
  char topic[kNameField];
  char author[kNameField];
  std::uint32_t number;
  std::uint32_t char_count;
};

// Returns false for most lines that are not header lines, at the cost of one
// short memchr: a header line has a '/' among its first 16 bytes, after at
// least one other byte.
bool may_be_header_line(const char* line, std::size_t length);

// Returns true when the line is a header line; `fields` then holds its fields
// (and is left as it was otherwise).
bool read_header_line(const char* line, std::size_t length, HeaderFields* fields);

// Returns the number that the scanf format `prefix` followed by "%u" reads from
// the text (of `length` bytes, ending early at a zero byte), or 0 when the
// prefix does not match or no number follows it.
std::uint32_t read_comment_number(const char* text, std::size_t length, const char* prefix);

}  // namespace shared

#endif
