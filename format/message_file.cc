#include "format/message_file.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "platform/stream.h"
#include "shared/message_header.h"
#include "shared/text_utils.h"
#include "shared/tool_frame.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace format {
namespace {

constexpr char kLongSeparator[] = "==========================\n";
constexpr char kLongRule[] = "--------------------------\n";
constexpr char kShortSeparator[] = "==========\n";
constexpr char kShortRule[] = "----------\n";

constexpr char kNotAMessageFileFormat[] =
    "Not a valid VEQ message file!  The first line *MUST* be the first line of\n"
    "a VEQ message header:\n\n%s\nor:\n\n%s\n";

static_assert(shared::kNameField == format::kNameField);
static_assert(kLineBufferSize - 1 == shared::kLinePart);

// A record's line count holds at most this many lines.
constexpr int kLineCountMax = 0xFFFF;

bool same_line(const char* line, int length, const char* text, std::size_t text_length) {
  return static_cast<std::size_t>(length) == text_length &&
         std::memcmp(line, text, text_length) == 0;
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

const char* MessageParser::read_line(platform::Stream& file) {
  // The stream hands out the raw line without a copy; only the part that text
  // mode's reading of 1023 characters gives is copied, with CR LF as LF.
  std::string_view raw;
  if (file.next_line(&raw) != 1) {
    line_length_ = 0;
    line_[0] = '\0';
    return nullptr;
  }
  // The rest of a longer line is read as the next part.
  const std::size_t taken = take_first_part(raw, file.is_text());
  if (taken < raw.size())
    file.seek(file.tell() - static_cast<std::int64_t>(raw.size() - taken), SEEK_SET);
  return line_;
}

bool MessageParser::parse_header_line(const char* line, int length, format::MessageRecord* record) {
  if (length < 0) return false;
  std::size_t size = static_cast<std::size_t>(length);
  HeaderReading& last = last_header_;
  // The line read last is often the header line read again; its reading
  // already holds the quick test's answer.
  if (length != last.length || std::memcmp(line, last.line, size) != 0) {
    if (!shared::may_be_header_line(line, size)) return false;
    last.header = shared::read_header_line(line, size, &last.fields);
    // A line longer than the line buffer's is read but not kept.
    last.length = size <= sizeof last.line ? length : -1;
    if (last.length >= 0) std::memcpy(last.line, line, size);
  }
  if (!last.header) return false;
  if (record != nullptr) {
    // The fields are copied whole, because the reader zero-fills each name to
    // its field's end.
    const shared::HeaderFields& fields = last.fields;
    std::memcpy(record->conference, fields.conference, sizeof record->conference);
    std::memcpy(record->topic, fields.topic, sizeof record->topic);
    std::memcpy(record->author, fields.author, sizeof record->author);
    record->number = fields.number;
    record->char_count = fields.char_count;
  }
  return true;
}

int MessageParser::detect_layout(platform::Stream& file) {
  if (read_line(file) == nullptr) return kEmptyFile;
  for (int layout = 0; layout < kLayoutCount; ++layout) {
    if (is_separator_line(line_, line_length_, layout)) return layout;
  }
  std::printf(shared::kErrorText, shared::kInvalidMessageFile);
  std::printf(kNotAMessageFileFormat, kLongSeparator, kShortSeparator);
  return kInvalidFile;
}

// Describes a raw line by the parts that the reading of lines gives: each part
// holds at most 1023 characters, and CR LF at the line's end is read as LF.
// Only a line's last part can end in a line feed, so only it can be a separator
// or a rule line.
namespace {

constexpr std::size_t kPart = kLineBufferSize - 1;

struct RawLine {
  std::string_view raw;
  bool crlf = false;  // ends in CR LF, read as one LF
  std::size_t parts = 1;

  RawLine(std::string_view line, bool text) : raw(line) {
    std::size_t size = line.size();
    crlf = text && size >= 2 && line[size - 2] == '\r' && line[size - 1] == '\n';
    parts = shared::line_parts(crlf ? size - 1 : size);
  }
  // Returns the raw offset of the last part within the line.
  std::size_t last_at() const { return (parts - 1) * kPart; }
  // Returns a part's text up to the line end, without the line end; the comment
  // prefix is looked for there. As a zero-terminated line, the text ends at a
  // NUL.
  std::string_view searchable(std::size_t part) const {
    std::string_view text =
        part + 1 < parts ? raw.substr(part * kPart, kPart) : raw.substr(last_at());
    if (part + 1 == parts) {
      if (crlf) {
        text.remove_suffix(2);
      } else if (!text.empty() && text.back() == '\n') {
        text.remove_suffix(1);
      }
    }
    return text.substr(0, text.find('\0'));
  }
  // True when the last part, as read, is the line `line` (line feed
  // included).
  bool last_is(const char* line, std::size_t length) const {
    std::string_view last = raw.substr(last_at());
    if (!crlf) return last.size() == length && std::memcmp(last.data(), line, length) == 0;
    return last.size() == length + 1 && std::memcmp(last.data(), line, length - 1) == 0 &&
           line[length - 1] == '\n';
  }
};

// The body's lines are looked at 64 bytes at a time, a bit for each byte.
constexpr std::size_t kScanChunk = 64;

// Marks, for 64 bytes from `bytes` (only the first `size` are looked at), the
// line feeds and the bytes equal to `first`, one bit for each byte.
struct ChunkMarks {
  std::uint64_t line_feeds = 0;
  std::uint64_t firsts = 0;
};

ChunkMarks mark_chunk(const char* bytes, std::size_t size, char first) {
  ChunkMarks marks;
#if defined(__SSE2__)
  if (size == kScanChunk) {
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i want = _mm_set1_epi8(first);
    for (int i = 0; i < 4; ++i) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 16 * i));
      const auto shift = static_cast<unsigned>(16 * i);
      marks.line_feeds |= static_cast<std::uint64_t>(
                              static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, lf))))
                          << shift;
      marks.firsts |= static_cast<std::uint64_t>(
                          static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, want))))
                      << shift;
    }
    return marks;
  }
#endif
  for (std::size_t i = 0; i < size; ++i) {
    if (bytes[i] == '\n') marks.line_feeds |= std::uint64_t{1} << i;
    if (bytes[i] == first) marks.firsts |= std::uint64_t{1} << i;
  }
  return marks;
}

// Counts the bits set. The builtin would call a library function on machines
// that the build does not assume to count bits in one instruction.
int bits_set(std::uint64_t v) {
  v = v - ((v >> 1) & 0x5555555555555555ULL);
  v = (v & 0x3333333333333333ULL) + ((v >> 2) & 0x3333333333333333ULL);
  v = (v + (v >> 4)) & 0x0F0F0F0F0F0F0F0FULL;
  return static_cast<int>((v * 0x0101010101010101ULL) >> 56);
}

// Goes through whole body lines in `text` while none can end the message: a
// line that starts with `first` or that holds more than one part stops it.
// Returns the offset of the line that stopped it, or the text's size, and sets
// `lines` to the lines before that offset (a last line without a line feed
// included). Every line passed over is one part that is no separator, so the
// line-by-line reading would only have counted it.
std::size_t pass_plain_lines(std::string_view text, char first, std::size_t* lines) {
  const char* bytes = text.data();
  const std::size_t size = text.size();
  std::size_t count = 0;
  // The last chunk that held a line feed, and its line feeds: the line that
  // its last line feed opened starts there, worked out only when that line may
  // be longer than a part.
  std::size_t feed_base = 0;
  std::uint64_t feeds = 0;
  std::uint64_t carry = 1;  // the chunk's first byte starts a line
  for (std::size_t base = 0; base < size; base += kScanChunk) {
    const std::size_t n = std::min(kScanChunk, size - base);
    const ChunkMarks marks = mark_chunk(bytes + base, n, first);
    const std::uint64_t valid = n == kScanChunk ? ~std::uint64_t{0} : (std::uint64_t{1} << n) - 1;
    const std::uint64_t starts = ((marks.line_feeds << 1) | carry) & valid;
    carry = marks.line_feeds >> 63;
    if (base + n - feed_base > kPart) {
      // A line longer than a part stops the pass at its start.
      const std::size_t line_start =
          feeds == 0 ? 0
                     : feed_base + kScanChunk - static_cast<std::size_t>(__builtin_clzll(feeds));
      const std::size_t first_end =
          marks.line_feeds != 0
              ? base + static_cast<std::size_t>(__builtin_ctzll(marks.line_feeds)) + 1
              : base + n;
      if (first_end - line_start > kPart) {
        *lines = count;
        return line_start;
      }
    }
    const std::uint64_t stops = starts & marks.firsts;
    if (stops != 0) {
      const auto at = static_cast<unsigned>(__builtin_ctzll(stops));
      const std::uint64_t before = at == 0 ? 0 : marks.line_feeds & ((std::uint64_t{1} << at) - 1);
      *lines = count + static_cast<std::size_t>(bits_set(before));
      return base + at;
    }
    if (marks.line_feeds != 0) {
      count += static_cast<std::size_t>(bits_set(marks.line_feeds));
      feed_base = base;
      feeds = marks.line_feeds;
    }
  }
  // The long-line test has seen the last line too.
  const std::size_t last_start =
      feeds == 0 ? 0 : feed_base + kScanChunk - static_cast<std::size_t>(__builtin_clzll(feeds));
  if (last_start < size) ++count;
  *lines = count;
  return size;
}

}  // namespace

// Reads the first part of a raw line, as read, into the line buffer and returns
// the raw bytes it takes.
std::size_t MessageParser::take_first_part(std::string_view raw, bool text) {
  RawLine line(raw, text);
  std::size_t size = line.parts > 1 ? kPart : raw.size();
  if (line.parts == 1 && line.crlf) {
    std::memcpy(line_, raw.data(), size - 2);
    line_[size - 2] = '\n';
    line_length_ = static_cast<int>(size - 1);
  } else {
    std::memcpy(line_, raw.data(), size);
    line_length_ = static_cast<int>(size);
  }
  line_[line_length_] = '\0';
  return size;
}

// This parse stays one pass because its steps share the state of the
// header part, the comment number and the line held after a separator, and
// it is the indexer's hottest loop.
std::int32_t MessageParser::parse_message(platform::Stream& file, std::int32_t offset, int layout) {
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
  const std::string_view prefix(l.comment_prefix);
  auto look_for_comment = [&](std::string_view part) {
    if (prefix_seen) return;
    std::size_t at = part.find(prefix);
    if (at == std::string_view::npos) return;
    record_.comment_to =
        shared::read_comment_number(part.data() + at, part.size() - at, l.comment_prefix);
    prefix_seen = true;
  };

  // The rest of the message is read a raw line at a time, without a copy:
  // the line after a separator that no header follows is taken as the next
  // ordinary line.
  const bool text_mode = file.is_text();
  std::string_view raw;
  std::int64_t raw_start = 0;
  bool have_raw = false;
  for (;;) {
    if (!have_raw && !in_header_part) {
      // Whole blocks of ordinary body lines are counted without reading them
      // one by one; the line that stops the pass is read as ever.
      for (;;) {
        const std::int64_t block_start = file.tell();
        std::string_view block;
        if (file.next_lines(&block) != 1) {
          finish(block_start);
          return kRunsToEnd;
        }
        std::size_t lines = 0;
        const std::size_t stop = pass_plain_lines(block, l.separator[0], &lines);
        line_count += static_cast<int>(lines);
        if (stop < block.size()) {
          file.seek(block_start + static_cast<std::int64_t>(stop), SEEK_SET);
          break;
        }
      }
    }
    if (!have_raw) {
      raw_start = file.tell();
      if (file.next_line(&raw) != 1) {
        if (in_header_part) return kNoMessage;
        finish(raw_start);
        return kRunsToEnd;
      }
    }
    have_raw = false;
    RawLine line(raw, text_mode);
    line_count += static_cast<int>(line.parts);
    if (in_header_part) {
      for (std::size_t p = 0; p < line.parts && !prefix_seen; ++p)
        look_for_comment(line.searchable(p));
      if (line.last_is(l.rule, l.rule_length)) in_header_part = false;
    }
    if (!line.last_is(l.separator, l.separator_length)) continue;

    const std::int64_t separator_start = raw_start + static_cast<std::int64_t>(line.last_at());
    const std::int64_t after_separator = file.tell();
    std::string_view next;
    if (file.next_line(&next) != 1) {
      // The separator stays counted: nothing follows it.
      finish(separator_start);
      return static_cast<std::int32_t>(separator_start);
    }
    take_first_part(next, text_mode);
    if (parse_header_line(line_, line_length_, nullptr)) {
      --line_count;
      finish(separator_start);
      return static_cast<std::int32_t>(separator_start);
    }
    raw = next;
    raw_start = after_separator;
    have_raw = true;
  }
}

}  // namespace format
