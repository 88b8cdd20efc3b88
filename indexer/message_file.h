// The message file: captured or filed conference messages, CR LF text, one
// of two header layouts throughout. This header holds the line reader, the
// first-line test and the parser that cuts a file into messages.
//
// A message is a separator line, a header line, the rest of its header part
// up to and including the first rule line (perhaps with one comment line),
// and its body, which runs up to the next separator line that a header line
// follows, or to the end of the file.
//
// The file is read in text mode: CR LF is one line end, Ctrl-Z ends the
// file, positions are byte offsets in the file. A line is read in parts of
// at most 1023 characters, and each part counts as a line.
#ifndef CORVANE_INDEXER_MESSAGE_FILE_H
#define CORVANE_INDEXER_MESSAGE_FILE_H

#include <cstddef>
#include <cstdint>

#include "indexer/index_record.h"

namespace dos {
class Stream;
}

namespace indexer {

// The shared line buffer: a line and its zero.
constexpr int kLineBufferSize = 1024;

// One header layout. Lines are compared whole, line end included.
struct Layout {
  const char* separator;       // "=...=\n"
  std::size_t separator_length;
  const char* rule;            // "-...-\n"
  std::size_t rule_length;
  const char* comment_format;  // a comment line as a scanf format
  const char* comment_prefix;  // the comment format up to its '%'
  const char* header_format;   // a header line as a scanf format
};

constexpr int kLongLayout = 0;
constexpr int kShortLayout = 1;
constexpr int kLayoutCount = 2;

// The layout table, in the order in which a first line is tried.
extern const Layout kLayouts[kLayoutCount];

// detect_layout's results besides a layout number.
constexpr int kInvalidFile = -1;  // first line is no separator line
constexpr int kEmptyFile = -2;    // no first line at all

// parse_message's results besides the next message's offset.
constexpr std::int32_t kRunsToEnd = 1;
constexpr std::int32_t kNoMessage = -1;

// The shared line buffer, the length of the line in it, and the message
// that parse_message delivered last (cleared when a message starts) with its
// length in bytes. One set for the program.
extern char line_buffer[kLineBufferSize];
extern int line_length;
extern index_file::MessageRecord message_record;
extern std::int32_t message_length;

// Reads the next line (at most 1023 characters, up to and including its line
// end) into the shared line buffer. Returns the buffer, or null at the end
// of the file or on a read error.
char* read_message_line(dos::Stream& file);

// True when the line in `line` (of `length` bytes) is the layout's separator
// or rule line.
bool is_separator_line(const char* line, int length, int layout);
bool is_rule_line(const char* line, int length, int layout);

// Applies the header format to a line (header::read_header_line): true when
// all five fields convert. With `record` non-null, the fields are stored
// into it, each name zero-filled to its field's end.
bool parse_header_line(const char* line, int length, index_file::MessageRecord* record);

// Reads the first line of a file positioned at its start: kLongLayout or
// kShortLayout by its separator line; kInvalidFile after printing the error
// texts on standard output; kEmptyFile when the file has no line (the caller
// reports it).
int detect_layout(dos::Stream& file);

// Parses the message whose separator line starts at `offset`, filling the
// shared message record and length; a message of more lines than the
// record's 16-bit count holds gets the line count 0. Returns the next message's offset,
// kRunsToEnd when this message runs to the end of the file, or kNoMessage
// when no complete message starts at the offset.
std::int32_t parse_message(dos::Stream& file, std::int32_t offset, int layout);

}  // namespace indexer

#endif
