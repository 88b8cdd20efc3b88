#include "indexer/message_file.h"

#include <cstdio>
#include <cstring>

#include "platform/stream.h"
#include "shared/tool_frame.h"

namespace indexer {
namespace {

constexpr char kLongSeparator[] = "==========================\n";
constexpr char kLongRule[] = "--------------------------\n";
constexpr char kShortSeparator[] = "==========\n";
constexpr char kShortRule[] = "----------\n";
constexpr char kHeaderFormat[] = "%15[^/]/%15s #%lu, from %15[^,], %u chars,";

constexpr char kNotAMessageFileFormat[] =
    "Not a valid VEQ message file!  The first line *MUST* be the first line of\n"
    "a VEQ message header:\n\n%s\nor:\n\n%s\n";

// The conference name is 1 to 15 characters before the first '/'.
constexpr int kConferenceMax = 15;

// The most lines a record's line count holds.
constexpr int kLineCountMax = 0xFFFF;

bool same_line(const char* line, int length, const char* text, std::size_t text_length) {
  return static_cast<std::size_t>(length) == text_length && std::memcmp(line, text, text_length) == 0;
}

}  // namespace

const Layout kLayouts[kLayoutCount] = {
    {kLongSeparator, sizeof kLongSeparator - 1, kLongRule, sizeof kLongRule - 1,
     "This is a comment to message %u", "This is a comment to message ", kHeaderFormat},
    {kShortSeparator, sizeof kShortSeparator - 1, kShortRule, sizeof kShortRule - 1,
     "Comment to %u", "Comment to ", kHeaderFormat},
};

char line_buffer[kLineBufferSize];
int line_length = 0;
index_file::MessageRecord message_record = {};
std::int32_t message_length = 0;

char* read_message_line(dos::Stream& file) {
  int n = file.read_line(line_buffer, kLineBufferSize);
  if (n <= 0) {
    line_length = 0;
    line_buffer[0] = '\0';
    return nullptr;
  }
  line_length = n;
  return line_buffer;
}

bool is_separator_line(const char* line, int length, int layout) {
  const Layout& l = kLayouts[layout];
  return same_line(line, length, l.separator, l.separator_length);
}

bool is_rule_line(const char* line, int length, int layout) {
  const Layout& l = kLayouts[layout];
  return same_line(line, length, l.rule, l.rule_length);
}

bool parse_header_line(const char* line, int length, index_file::MessageRecord* record) {
  // The conference conversion needs a '/' among the first 16 characters,
  // after at least one other: most lines fail here without a sscanf.
  if (length < 2 || line[0] == '/') return false;
  int window = length - 1 < kConferenceMax ? length - 1 : kConferenceMax;
  if (std::memchr(line + 1, '/', static_cast<std::size_t>(window)) == nullptr) return false;

  // The header line that ends one message is converted again as the next
  // message's first: the last conversion is kept.
  static struct {
    char line[kLineBufferSize];
    int length = -1;
    bool header = false;
    char conference[index_file::kNameField];
    char topic[index_file::kNameField];
    char author[index_file::kNameField];
    unsigned long number = 0;
    unsigned char_count = 0;
  } last;
  if (length != last.length || std::memcmp(line, last.line, static_cast<std::size_t>(length)) != 0) {
    last.header = std::sscanf(line, kHeaderFormat, last.conference, last.topic, &last.number, last.author,
                              &last.char_count) == 5;
    std::memcpy(last.line, line, static_cast<std::size_t>(length));
    last.length = length;
  }
  if (!last.header) return false;
  if (record != nullptr) {
    std::memcpy(record->conference, last.conference, sizeof last.conference);
    std::memcpy(record->topic, last.topic, sizeof last.topic);
    std::memcpy(record->author, last.author, sizeof last.author);
    // The number field is 32 bits wide, as DOS's unsigned long was.
    record->number = static_cast<std::uint32_t>(last.number);
    record->char_count = last.char_count;
  }
  return true;
}

int detect_layout(dos::Stream& file) {
  if (read_message_line(file) == nullptr) return kEmptyFile;
  for (int layout = 0; layout < kLayoutCount; ++layout) {
    if (is_separator_line(line_buffer, line_length, layout)) return layout;
  }
  std::printf(frame::kErrorText, frame::kInvalidMessageFile);
  std::printf(kNotAMessageFileFormat, kLongSeparator, kShortSeparator);
  return kInvalidFile;
}

std::int32_t parse_message(dos::Stream& file, std::int32_t offset, int layout) {
  const Layout& l = kLayouts[layout];
  if (file.seek(offset, SEEK_SET) != 0) return kNoMessage;
  if (read_message_line(file) == nullptr || !is_separator_line(line_buffer, line_length, layout)) {
    return kNoMessage;
  }
  message_record = {};
  message_record.start = offset;
  int line_count = 1;

  if (read_message_line(file) == nullptr) return kNoMessage;
  ++line_count;
  if (!parse_header_line(line_buffer, line_length, &message_record)) return kNoMessage;

  bool in_header_part = true;
  bool prefix_seen = false;
  auto finish = [&](std::int64_t end) {
    // A count cut to 16 bits would file or rewrite only part of the message.
    message_record.line_count = line_count > kLineCountMax ? 0 : static_cast<std::uint16_t>(line_count);
    message_length = static_cast<std::int32_t>(end - offset);
  };

  // The line after a separator that no header follows is kept in the buffer
  // and taken as the next ordinary line, instead of seeking back to it.
  bool line_pending = false;
  std::int64_t line_start = 0;
  for (;;) {
    if (!line_pending) {
      line_start = file.tell();
      if (read_message_line(file) == nullptr) {
        if (in_header_part) return kNoMessage;
        finish(line_start);
        return kRunsToEnd;
      }
    }
    line_pending = false;
    ++line_count;

    if (in_header_part) {
      if (!prefix_seen) {
        if (const char* at = std::strstr(line_buffer, l.comment_prefix)) {
          unsigned comment_to = 0;
          std::sscanf(at, l.comment_format, &comment_to);
          message_record.comment_to = comment_to;
          prefix_seen = true;
        }
      }
      if (is_rule_line(line_buffer, line_length, layout)) in_header_part = false;
    }

    if (is_separator_line(line_buffer, line_length, layout)) {
      std::int64_t after_separator = file.tell();
      if (read_message_line(file) == nullptr) {
        // The separator stays counted: nothing follows it.
        finish(line_start);
        return static_cast<std::int32_t>(line_start);
      }
      if (parse_header_line(line_buffer, line_length, nullptr)) {
        --line_count;
        finish(line_start);
        return static_cast<std::int32_t>(line_start);
      }
      line_start = after_separator;
      line_pending = true;
    }
  }
}

}  // namespace indexer
