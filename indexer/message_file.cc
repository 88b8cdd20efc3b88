#include "indexer/message_file.h"

#include <cstdio>
#include <cstring>
#include <string_view>

#include "platform/stream.h"
#include "shared/message_header.h"
#include "shared/text_utils.h"
#include "shared/tool_frame.h"

namespace indexer {
namespace {

constexpr char kLongSeparator[] = "==========================\n";
constexpr char kLongRule[] = "--------------------------\n";
constexpr char kShortSeparator[] = "==========\n";
constexpr char kShortRule[] = "----------\n";

constexpr char kNotAMessageFileFormat[] =
    "Not a valid VEQ message file!  The first line *MUST* be the first line of\n"
    "a VEQ message header:\n\n%s\nor:\n\n%s\n";

static_assert(header::kNameField == index_file::kNameField);
static_assert(kLineBufferSize - 1 == text::kLinePart);

// The most lines a record's line count holds.
constexpr int kLineCountMax = 0xFFFF;

bool same_line(const char* line, int length, const char* text, std::size_t text_length) {
  return static_cast<std::size_t>(length) == text_length &&
         std::memcmp(line, text, text_length) == 0;
}

bool is_rule_line(const char* line, int length, int layout) {
  const Layout& l = kLayouts[layout];
  return same_line(line, length, l.rule, l.rule_length);
}

}  // namespace

const Layout kLayouts[kLayoutCount] = {
    {kLongSeparator, sizeof kLongSeparator - 1, kLongRule, sizeof kLongRule - 1,
     "This is a comment to message "},
    {kShortSeparator, sizeof kShortSeparator - 1, kShortRule, sizeof kShortRule - 1, "Comment to "},
};

bool is_separator_line(const char* line, int length, int layout) {
  const Layout& l = kLayouts[layout];
  return same_line(line, length, l.separator, l.separator_length);
}

const char* MessageParser::read_line(dos::Stream& file) {
  // The stream hands out the raw line without a copy; the part of it that
  // text mode's reading of 1023 characters gives is copied, CR LF as LF.
  std::string_view raw;
  if (file.next_line(&raw) != 1) {
    line_length_ = 0;
    line_[0] = '\0';
    return nullptr;
  }
  constexpr std::size_t kPart = kLineBufferSize - 1;
  std::size_t size = raw.size();
  bool crlf = file.is_text() && size >= 2 && raw[size - 2] == '\r' && raw[size - 1] == '\n';
  std::size_t characters = crlf ? size - 1 : size;
  std::size_t taken = size;  // raw bytes this part takes
  if (characters > kPart) {
    taken = kPart;
    std::memcpy(line_, raw.data(), kPart);
    line_length_ = static_cast<int>(kPart);
    // The rest of the line is read as the next part.
    file.seek(file.tell() - static_cast<std::int64_t>(size - taken), SEEK_SET);
  } else if (crlf) {
    std::memcpy(line_, raw.data(), size - 2);
    line_[size - 2] = '\n';
    line_length_ = static_cast<int>(size - 1);
  } else {
    std::memcpy(line_, raw.data(), size);
    line_length_ = static_cast<int>(size);
  }
  line_[line_length_] = '\0';
  return line_;
}

bool MessageParser::parse_header_line(const char* line, int length,
                                      index_file::MessageRecord* record) {
  std::size_t size = static_cast<std::size_t>(length);
  if (length < 0 || !header::may_be_header_line(line, size)) return false;
  HeaderReading& last = last_header_;
  if (length != last.length || std::memcmp(line, last.line, size) != 0) {
    last.header = header::read_header_line(line, size, &last.fields);
    // A line longer than the line buffer's is read but not kept.
    last.length = size <= sizeof last.line ? length : -1;
    if (last.length >= 0) std::memcpy(last.line, line, size);
  }
  if (!last.header) return false;
  if (record != nullptr) {
    // Whole fields: the reader zero-fills each name to its field's end.
    const header::HeaderFields& fields = last.fields;
    std::memcpy(record->conference, fields.conference, sizeof record->conference);
    std::memcpy(record->topic, fields.topic, sizeof record->topic);
    std::memcpy(record->author, fields.author, sizeof record->author);
    record->number = fields.number;
    record->char_count = fields.char_count;
  }
  return true;
}

int MessageParser::detect_layout(dos::Stream& file) {
  if (read_line(file) == nullptr) return kEmptyFile;
  for (int layout = 0; layout < kLayoutCount; ++layout) {
    if (is_separator_line(line_, line_length_, layout)) return layout;
  }
  std::printf(frame::kErrorText, frame::kInvalidMessageFile);
  std::printf(kNotAMessageFileFormat, kLongSeparator, kShortSeparator);
  return kInvalidFile;
}

std::int32_t MessageParser::parse_message(dos::Stream& file, std::int32_t offset, int layout) {
  const Layout& l = kLayouts[layout];
  if (file.seek(offset, SEEK_SET) != 0) return kNoMessage;
  if (read_line(file) == nullptr || !is_separator_line(line_, line_length_, layout)) {
    return kNoMessage;
  }
  record_ = {};
  record_.start = offset;
  int line_count = 1;

  if (read_line(file) == nullptr) return kNoMessage;
  ++line_count;
  if (!parse_header_line(line_, line_length_, &record_)) return kNoMessage;

  bool in_header_part = true;
  bool prefix_seen = false;
  auto finish = [&](std::int64_t end) {
    // A count cut to 16 bits would file or rewrite only part of the message.
    record_.line_count = line_count > kLineCountMax ? 0 : static_cast<std::uint16_t>(line_count);
    message_length_ = static_cast<std::int32_t>(end - offset);
  };

  // The line after a separator that no header follows is kept in the buffer
  // and taken as the next ordinary line, instead of seeking back to it.
  bool line_pending = false;
  std::int64_t line_start = 0;
  for (;;) {
    if (!line_pending) {
      line_start = file.tell();
      if (read_line(file) == nullptr) {
        if (in_header_part) return kNoMessage;
        finish(line_start);
        return kRunsToEnd;
      }
    }
    line_pending = false;
    ++line_count;

    if (in_header_part) {
      if (!prefix_seen) {
        if (const char* at = std::strstr(line_, l.comment_prefix)) {
          std::size_t rest = static_cast<std::size_t>(line_ + line_length_ - at);
          record_.comment_to = header::read_comment_number(at, rest, l.comment_prefix);
          prefix_seen = true;
        }
      }
      if (is_rule_line(line_, line_length_, layout)) in_header_part = false;
    }

    if (is_separator_line(line_, line_length_, layout)) {
      std::int64_t after_separator = file.tell();
      if (read_line(file) == nullptr) {
        // The separator stays counted: nothing follows it.
        finish(line_start);
        return static_cast<std::int32_t>(line_start);
      }
      if (parse_header_line(line_, line_length_, nullptr)) {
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
