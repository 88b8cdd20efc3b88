// Reads whole lines, however long, from a stream as views of the stream's own
// buffer, with no copy and no allocation for each line. A text stream's line
// that ends in CR LF is handed out ending in LF, as text mode reads it; that is
// the only case that is copied, into one buffer that grows only for a longer
// line.
#ifndef CORVANE_SHARED_LINE_READER_H
#define CORVANE_SHARED_LINE_READER_H

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {
class Stream;
}

namespace shared {

class LineReader {
 public:
  // Reads the next line with its line feed (the last line of a file may lack
  // it). Returns false at the end of the file or on a read error (the stream
  // tells which).
  bool read(platform::Stream& file);
  // Returns the line read last, valid until the next operation on the stream.
  // It is not zero-terminated.
  std::string_view line() const { return line_; }
  // Returns true when the line ends with its line feed.
  bool whole() const { return !line_.empty() && line_.back() == '\n'; }

 private:
  std::string_view line_;
  std::string buffer_;  // a text line's translation
};

}  // namespace shared

#endif
