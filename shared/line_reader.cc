/*
 * Passes on the stream's own view of a line, going through buffer_ only to drop a CR.
 */
#include "shared/line_reader.h"

#include "platform/stream.h"

namespace shared {

bool LineReader::read(platform::Stream& file) {
  // Cleared first, so after a failed read whole() is false.
  line_ = {};
  std::string_view raw;
  if (file.next_line(&raw) <= 0) return false;
  if (file.is_text() && raw.size() >= 2 && raw[raw.size() - 2] == '\r' && raw.back() == '\n') {
    buffer_.assign(raw.data(), raw.size() - 2);
    buffer_ += '\n';
    line_ = buffer_;
  } else {
    line_ = raw;
  }
  return true;
}

}  // namespace shared
