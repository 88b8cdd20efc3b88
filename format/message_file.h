// A message file holds captured or filed conference messages as CR LF text, in
// one of two header layouts throughout. This header holds the first-line test
// and the parser that reads a file line by line and cuts it into messages.
//
// A message is a separator line, a header line, the rest of its header part
// up to and including the first rule line (perhaps with one comment line),
// and its body, which runs up to the next separator line that a header line
// follows, or to the end of the file.
//
// The file is read in text mode: CR LF is one line end, Ctrl-Z ends the
// file, positions are byte offsets in the file. A line is read in parts of
// at most 1023 characters, and each part counts as a line.
#ifndef CORVANE_FORMAT_MESSAGE_FILE_H
#define CORVANE_FORMAT_MESSAGE_FILE_H

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "format/index_record.h"
#include "shared/message_header.h"

namespace platform {
class Stream;
}

namespace format {

// The parser's line buffer holds a line and its terminating zero.
constexpr int kLineBufferSize = 1024;

// Describes one header layout. Lines are compared whole, line end included.
struct Layout {
  const char* separator;  // "=...=\n"
  std::size_t separator_length;
  const char* rule;  // "-...-\n"
  std::size_t rule_length;
  const char* comment_prefix;  // a comment line's text before its number
};

constexpr int kLongLayout = 0;
constexpr int kShortLayout = 1;
constexpr int kLayoutCount = 2;

// The layout table lists the layouts in the order in which a first line is
// tried.
extern const Layout kLayouts[kLayoutCount];

// detect_layout returns these results besides a layout number.
constexpr int kInvalidFile = -1;  // first line is no separator line
constexpr int kEmptyFile = -2;    // no first line at all

// parse_message returns these results besides the next message's offset.
constexpr std::int32_t kRunsToEnd = 1;
constexpr std::int32_t kNoMessage = -1;

// True when the line in `line` (of `length` bytes) is the layout's separator
// line.
bool is_separator_line(const char* line, int length, int layout);

// Reads message files and holds the line read last, the message delivered last,
// and the reading of the header line seen last. Whoever reads a file holds one.
class MessageParser {
 public:
  // Reads the next line (at most 1023 characters, up to and including its
  // line end) into the line buffer. Returns the buffer, or null at the end
  // of the file or on a read error.
  const char* read_line(platform::Stream& file);
  const char* line() const { return line_; }
  int line_length() const { return line_length_; }

  // These return the message that parse_message delivered last (cleared when a
  // message starts) and its length in bytes.
  const format::MessageRecord& record() const { return record_; }
  std::int32_t message_length() const { return message_length_; }

  // Applies the header format to a line (shared::read_header_line): true
  // when all five fields convert. With `record` non-null, the fields are
  // stored into it, each name zero-filled to its field's end.
  bool parse_header_line(const char* line, int length, format::MessageRecord* record);

  // Reads the first line of a file positioned at its start: kLongLayout or
  // kShortLayout by its separator line; kInvalidFile after printing the
  // error texts on standard output; kEmptyFile when the file has no line
  // (the caller reports it).
  int detect_layout(platform::Stream& file);

  // Parses the message whose separator line starts at `offset`, filling the
  // record and the length; a message of more lines than the record's 16-bit
  // count holds gets the line count 0. Returns the next message's offset,
  // kRunsToEnd when this message runs to the end of the file, or kNoMessage
  // when no complete message starts at the offset.
  std::int32_t parse_message(platform::Stream& file, std::int32_t offset, int layout);

 private:
  // The header line that ends one message is read again as the next message's
  // first, so its reading is kept, which is cheaper than reading it a second
  // time.
  struct HeaderReading {
    char line[kLineBufferSize];
    int length = -1;
    bool header = false;
    shared::HeaderFields fields;
  };

  // Reads the first part of a raw line, as read, into the line buffer and
  // returns the raw bytes it takes.
  std::size_t take_first_part(std::string_view raw, bool text);

  char line_[kLineBufferSize] = {};
  int line_length_ = 0;
  format::MessageRecord record_ = {};
  std::int32_t message_length_ = 0;
  HeaderReading last_header_;
};

}  // namespace format

#endif
