// Whole lines, however long, read from a stream into one buffer that grows
// only when a longer line comes: no allocation for each line.
#ifndef CORVANE_SHARED_LINE_READER_H
#define CORVANE_SHARED_LINE_READER_H

#include <cstddef>
#include <string>
#include <string_view>

namespace dos {
class Stream;
}

namespace text {

class LineReader {
 public:
  // The next line with its line feed (the last line of a file may lack it);
  // false at the end of the file or on a read error (the stream tells).
  bool read(dos::Stream& file);
  // The line read last; valid until the next read.
  std::string_view line() const { return {buffer_.data(), length_}; }
  // True when the line ends with its line feed.
  bool whole() const { return length_ > 0 && buffer_[length_ - 1] == '\n'; }

 private:
  std::string buffer_;
  std::size_t length_ = 0;
};

}  // namespace text

#endif
