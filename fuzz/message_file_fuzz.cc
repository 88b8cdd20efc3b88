// This target runs the message file parser over any capture: detect_layout,
// then parse_message from message to message, checking what every delivered
// message must satisfy. Then it runs TRINDEX's direct mode over the same file
// (resuming from an index file made of the input's second part, if any) and its
// list mode with the consistency pass, which rewrites a topic file.
//
// The consistency pass writes one line for every number missing in a gap of up
// to 10000 (a longer gap is named in one line). Inputs whose gaps would list
// more than kMaxListed numbers skip that pass to keep each run short; list mode
// still runs, without a missing-message file.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "format/message_file.h"
#include "fuzz/scratch.h"
#include "indexer/message_index.h"
#include "indexer/trindex.h"
#include "platform/dos.h"
#include "shared/message_header.h"

namespace {

constexpr char kCapture[] = "C:\\CORVANE\\TRNEW\\NEWMESS.QVF";
constexpr char kCaptureIndex[] = "C:\\CORVANE\\TRNEW\\NEWMESS.QVX";
constexpr char kTopicFile[] = "C:\\CORVANE\\IBM_PC\\FUZZ.TXT";
constexpr char kTopicIndex[] = "C:\\CORVANE\\IBM_PC\\FUZZ.QVX";
constexpr char kMissingFile[] = "C:\\CORVANE\\TRNEW\\MISSING.TXT";

constexpr std::uint64_t kMaxListed = 20000;
constexpr std::uint64_t kLongestListedGap = 10000;

bool field_ok(const char* field) {
  std::size_t n = strnlen(field, format::kNameField);
  return n > 0 && n < format::kNameField;
}

// A reference parser that reads a message line by line through read_line (each
// line a part of at most 1023 characters, CR LF as LF). parse_message, which
// reads raw lines without a copy, must give exactly what it gives.
struct Reference {
  std::int32_t next;
  format::MessageRecord record;
  std::int32_t length;
};

Reference parse_by_lines(platform::Stream& file, std::int32_t offset, int layout) {
  const format::Layout& l = format::kLayouts[layout];
  format::MessageParser parser;
  Reference r{format::kNoMessage, {}, 0};
  auto same = [&](const char* text, std::size_t n) {
    return static_cast<std::size_t>(parser.line_length()) == n &&
           std::memcmp(parser.line(), text, n) == 0;
  };
  if (file.seek(offset, SEEK_SET) != 0) return r;
  if (parser.read_line(file) == nullptr || !same(l.separator, l.separator_length)) return r;
  r.record.start = offset;
  int count = 1;
  if (parser.read_line(file) == nullptr) return r;
  ++count;
  if (!parser.parse_header_line(parser.line(), parser.line_length(), &r.record)) return r;
  bool header_part = true;
  bool prefix_seen = false;
  auto done = [&](std::int32_t next, std::int64_t end) {
    r.record.line_count = count > 0xFFFF ? 0 : static_cast<std::uint16_t>(count);
    r.length = static_cast<std::int32_t>(end - offset);
    r.next = next;
    return r;
  };
  bool pending = false;
  std::int64_t line_start = 0;
  for (;;) {
    if (!pending) {
      line_start = file.tell();
      if (parser.read_line(file) == nullptr) {
        if (header_part) return Reference{format::kNoMessage, {}, 0};
        return done(format::kRunsToEnd, line_start);
      }
    }
    pending = false;
    ++count;
    if (header_part) {
      if (!prefix_seen) {
        if (const char* at = std::strstr(parser.line(), l.comment_prefix)) {
          std::size_t rest = static_cast<std::size_t>(parser.line() + parser.line_length() - at);
          r.record.comment_to = shared::read_comment_number(at, rest, l.comment_prefix);
          prefix_seen = true;
        }
      }
      if (same(l.rule, l.rule_length)) header_part = false;
    }
    if (same(l.separator, l.separator_length)) {
      std::int64_t after = file.tell();
      if (parser.read_line(file) == nullptr)
        return done(static_cast<std::int32_t>(line_start), line_start);
      if (parser.parse_header_line(parser.line(), parser.line_length(), nullptr)) {
        --count;
        return done(static_cast<std::int32_t>(line_start), line_start);
      }
      line_start = after;
      pending = true;
    }
  }
}

// Parses every message and returns whether the consistency pass would list at
// most kMaxListed missing numbers.
bool parse_all(std::string_view capture) {
  platform::Stream file;
  if (file.open(kCapture, "r") != 0) fuzz::fail("cannot open the capture");
  format::MessageParser parser;
  int layout = parser.detect_layout(file);
  if (layout != format::kLongLayout && layout != format::kShortLayout) {
    if (layout != format::kInvalidFile && layout != format::kEmptyFile)
      fuzz::fail("unknown layout result");
    return true;
  }
  // Text mode ends the file at its first Ctrl-Z.
  std::int64_t end = static_cast<std::int64_t>(capture.size());
  if (std::size_t z = capture.find('\x1a'); z != std::string_view::npos)
    end = static_cast<std::int64_t>(z);

  std::vector<std::uint32_t> numbers;
  std::int32_t offset = 0;
  platform::Stream again;
  if (again.open(kCapture, "r") != 0) fuzz::fail("cannot open the capture again");
  for (;;) {
    std::int32_t next = parser.parse_message(file, offset, layout);
    Reference by_lines = parse_by_lines(again, offset, layout);
    if (by_lines.next != next) fuzz::fail("parse_message and the reading by lines end differently");
    if (next == format::kNoMessage) break;
    const format::MessageRecord& m = parser.record();
    const std::int32_t length = parser.message_length();
    const format::MessageRecord& b = by_lines.record;
    if (std::memcmp(b.conference, m.conference, sizeof m.conference) != 0 ||
        std::memcmp(b.topic, m.topic, sizeof m.topic) != 0 ||
        std::memcmp(b.author, m.author, sizeof m.author) != 0 || b.number != m.number ||
        b.char_count != m.char_count || b.comment_to != m.comment_to || b.start != m.start ||
        b.line_count != m.line_count || by_lines.length != length) {
      fuzz::fail("parse_message and the reading by lines give another message");
    }
    numbers.push_back(m.number);
    if (m.start != offset) fuzz::fail("record's start is not the offset parsed");
    if (m.line_count < 2) fuzz::fail("a message of fewer than two lines");
    if (!field_ok(m.conference) || !field_ok(m.topic) || !field_ok(m.author)) {
      fuzz::fail("conference, topic or author empty or not terminated in its field");
    }
    if (m.topic_path[0] != '\0') fuzz::fail("parser filled the topic path");
    if (length <= 0) fuzz::fail("message length not positive");
    if (next == format::kRunsToEnd) {
      if (offset + static_cast<std::int64_t>(length) != end) {
        fuzz::fail("last message does not run to the end of the file");
      }
      break;
    }
    if (next <= offset || next != offset + length || next >= end) {
      fuzz::fail("next offset is not this message's end");
    }
    offset = next;
  }
  std::sort(numbers.begin(), numbers.end());
  std::uint64_t listed = 0;
  for (std::size_t i = 1; i < numbers.size(); ++i) {
    std::uint64_t gap = numbers[i] - numbers[i - 1];
    if (gap > 1 && gap - 1 <= kLongestListedGap) listed += gap - 1;
  }
  return listed <= kMaxListed;
}

// Checks that every descriptor that direct mode wrote names a topic file inside
// a conference directory of the home: home\CONFERENCE\TOPIC.TXT.
void check_descriptors() {
  platform::Stream index;
  if (index.open(kCaptureIndex, "rb") != 0) return;
  const std::string home = std::string(fuzz::kHome) + "\\";
  format::MessageRecord record;
  while (format::read_descriptor(index, &record) == 0) {
    std::string path(record.topic_path, strnlen(record.topic_path, sizeof record.topic_path));
    std::size_t cut = path.find('\\', home.size());
    if (path.compare(0, home.size(), home) != 0 || cut == std::string::npos || cut == home.size() ||
        path.find('\\', cut + 1) != std::string::npos || path.size() < cut + 6 ||
        path.compare(path.size() - 4, 4, ".TXT") != 0) {
      fuzz::fail("a descriptor's topic file lies outside a conference directory");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::enter_scratch_world();
  std::vector<std::string_view> parts = fuzz::split_input(data, size, 2);
  std::string_view capture = parts[0];
  fuzz::write_dos_file(kCapture, capture);
  bool gaps_bounded = parse_all(capture);

  // Runs direct mode, from scratch or resumed from whatever index lies there.
  if (parts.size() > 1) {
    fuzz::write_dos_file(kCaptureIndex, parts[1]);
  } else {
    platform::remove_file(kCaptureIndex);
  }
  char capture_path[] = "C:\\CORVANE\\TRNEW\\NEWMESS.QVF";
  indexer::index_capture(capture_path);
  if (parts.size() == 1) check_descriptors();

  // Runs list mode with the consistency pass on a topic file.
  fuzz::write_dos_file(kTopicFile, capture);
  platform::remove_file(kTopicIndex);
  {
    platform::Stream missing;
    if (missing.open(kMissingFile, "w") != 0) fuzz::fail("cannot create the missing-message file");
    char topic_path[] = "C:\\CORVANE\\IBM_PC\\FUZZ.TXT";
    indexer::MessageIndexer list_mode(indexer::IndexMode::kList, nullptr);
    list_mode.index_message_file(topic_path, gaps_bounded ? &missing : nullptr);
  }
  return 0;
}
