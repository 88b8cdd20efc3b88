#include "shared/line_reader.h"

#include "platform/stream.h"

namespace text {
namespace {

// The stream hands out a line in parts of at most this many bytes.
constexpr std::size_t kPart = 4096;

}  // namespace

bool LineReader::read(dos::Stream& file) {
  length_ = 0;
  for (;;) {
    if (buffer_.size() < length_ + kPart) buffer_.resize(length_ + kPart);
    int n = file.read_line(buffer_.data() + length_, static_cast<int>(kPart));
    if (n <= 0) return length_ > 0;
    length_ += static_cast<std::size_t>(n);
    if (buffer_[length_ - 1] == '\n') return true;
  }
}

}  // namespace text
