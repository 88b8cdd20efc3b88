/*
 * Gives access to a topic's messages by place, in number order, from one of two sources. open()
 * uses the index file when it fits the topic file and otherwise parses the topic file itself; a
 * mail topic is parsed without a look at its index. at() then answers from one cached block of
 * index entries or from the parsed list, and find(), read_text() and summary() build on the
 * references it hands out. Whether index_ is open decides which source at() uses, so it must stay
 * closed once the messages are parsed.
 */
#include "reader/topic_messages.h"

#include <algorithm>
#include <cstring>

#include "format/check_state.h"
#include "format/index_record.h"
#include "format/mail_scan.h"
#include "format/message_file.h"
#include "platform/dos.h"
#include "shared/line_reader.h"
#include "shared/message_header.h"
#include "shared/paths.h"
#include "shared/text_utils.h"

namespace reader {
namespace {

constexpr std::size_t kBlockEntries = 512;
// This many bytes of a message are read for its date and first words.
constexpr std::int64_t kSummaryBytes = 4096;
constexpr std::size_t kSubjectMax = 80;

MessageRef ref_of(const format::IndexEntry& entry) {
  MessageRef ref;
  ref.number = entry.number;
  ref.comment_to = entry.comment_to;
  ref.start = entry.start;
  ref.length = entry.length;
  // The name field may be full to its last byte with no zero after it, so the length is bounded by
  // the field.
  ref.author.assign(entry.author, strnlen(entry.author, format::kNameField));
  return ref;
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() &&
         (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
    text.remove_suffix(1);
  return text;
}

// Returns the message's first line with CR LF as LF, as text mode reads it.
std::string first_line(std::string_view text, std::size_t* next) {
  // *next gets the offset after the LF, or the text's size when there is none, and the line
  // returned ends in LF in both cases.
  std::size_t end = text.find('\n');
  *next = end == std::string_view::npos ? text.size() : end + 1;
  std::string line(text.substr(0, end));
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line + '\n';
}

bool starts_with_separator(std::string_view text) {
  std::size_t end = text.find('\n');
  // A line without its LF may be cut short, so it does not count as a separator.
  if (end == std::string_view::npos) return false;
  std::string line(text.substr(0, end));
  if (!line.empty() && line.back() == '\r') line.pop_back();
  line += '\n';
  for (int layout = 0; layout < format::kLayoutCount; ++layout) {
    if (format::is_separator_line(line.data(), static_cast<int>(line.size()), layout)) return true;
  }
  return false;
}

}  // namespace

int TopicMessages::open(const Topic& topic, const format::CheckState* state, std::string* error) {
  close();
  topic_ = topic;
  platform::FileStatus status;
  if (platform::file_status(topic.path.c_str(), &status) != 0) {
    // A topic file that is not there is no error: the call succeeds, and the source tells the
    // caller.
    source_ = TopicSource::kMissing;
    return 0;
  }
  if (file_.open(topic.path.c_str(), "rb") != 0) {
    *error = "cannot open " + topic.path + ": " + std::strerror(errno);
    return -1;
  }
  if (!topic.mail && index_is_current(state, status.size)) {
    source_ = TopicSource::kIndex;
    return 0;
  }
  // The check may have left the index open with its entries counted and a block cached. All three
  // are undone here, or at() would go on answering from the rejected index.
  index_.close();
  entries_ = 0;
  block_ = kNotFound;
  source_ = TopicSource::kParsed;
  return parse_messages(status.size, error);
}

void TopicMessages::close() {
  file_.close();
  index_.close();
  entries_ = 0;
  parsed_.clear();
  block_ = kNotFound;
  block_refs_.clear();
  source_ = TopicSource::kMissing;
}

bool TopicMessages::index_is_current(const format::CheckState* state, std::int64_t file_size) {
  const char* index_path =
      shared::replace_path_parts(topic_.path.c_str(), nullptr, nullptr, shared::kIndexExtension);
  if (index_path == nullptr || index_.open(index_path, "rb") != 0) return false;
  const std::int64_t length = index_.length();
  if (length <= 0 || length % static_cast<std::int64_t>(format::kEntrySize) != 0) return false;
  // at() and load_block() rely on entries_, so it is set before the checks below read through
  // them.
  entries_ = static_cast<std::size_t>(length / static_cast<std::int64_t>(format::kEntrySize));
  if (state != nullptr) {
    const format::TopicState* kept = state->find(topic_.path);
    if (kept != nullptr && kept->length == file_size &&
        kept->entries == static_cast<std::int64_t>(entries_)) {
      // This is the check's own test that the file is the one it saw: its last entry, and the bytes
      // from the last message on.
      MessageRef last;
      shared::TextScan scan;
      // Hashing from the last message's start to the end of the file compares one message's bytes
      // with the kept hash instead of the whole topic's.
      shared::HashedRange tail{kept->last.start, file_size};
      return at(entries_ - 1, &last) && last.number == kept->last.number &&
             last.start == kept->last.start &&
             shared::scan_text(file_, kept->last.start, &scan, std::span(&tail, 1)) &&
             tail.hash == kept->tail_hash;
    }
  }
  // The state does not know the file, so the entries themselves must describe it.
  std::int64_t end = 0;
  std::uint32_t last = 0;
  MessageRef ref;
  for (std::size_t i = 0; i < entries_; ++i) {
    if (!at(i, &ref) || ref.start < 0 || ref.length <= 0 || ref.start + ref.length > file_size ||
        ref.number < last)
      return false;
    last = ref.number;
    end = std::max(end, ref.start + ref.length);
  }
  // The entries must reach the file's end exactly. When they end at 9000 and the file has grown to
  // 9400, the index is out of date and open() parses the file.
  return end == file_size;
}

int TopicMessages::parse_messages(std::int64_t file_size, std::string* error) {
  platform::Stream text;
  if (text.open(topic_.path.c_str(), "r") != 0) {
    *error = "cannot open " + topic_.path + ": " + std::strerror(errno);
    return -1;
  }
  if (topic_.mail) {
    shared::LineReader lines;
    std::int32_t offset = 0;
    while (offset < file_size) {
      format::IndexEntry entry{};
      std::int32_t next = format::scan_mail_message(text, offset, &entry, lines);
      // A scan that does not move forward stops the loop, which would otherwise never end; the
      // messages found so far are kept.
      if (next <= offset) break;
      parsed_.push_back(ref_of(entry));
      // The range is set from the scan's own offsets, so each message ends where the next begins.
      parsed_.back().start = offset;
      parsed_.back().length = next - offset;
      offset = next;
    }
  } else {
    format::MessageParser parser;
    const char* first = parser.read_line(text);
    int layout = -1;
    // The first line decides the layout for the whole file. When it fits none, layout stays -1 and
    // the topic opens without messages.
    for (int i = 0; first != nullptr && i < format::kLayoutCount; ++i) {
      if (format::is_separator_line(first, parser.line_length(), i)) layout = i;
    }
    std::int32_t offset = 0;
    while (layout >= 0) {
      std::int32_t next = parser.parse_message(text, offset, layout);
      if (next == format::kNoMessage) break;
      const format::MessageRecord& record = parser.record();
      MessageRef ref;
      ref.number = record.number;
      ref.comment_to = record.comment_to;
      ref.start = offset;
      ref.length = parser.message_length();
      ref.author.assign(record.author, strnlen(record.author, format::kNameField));
      parsed_.push_back(std::move(ref));
      if (next == format::kRunsToEnd) break;
      offset = next;
    }
  }
  // find() halves the list by number, so it must be sorted; the stable sort keeps messages with
  // the same number in file order.
  std::stable_sort(parsed_.begin(), parsed_.end(),
                   [](const MessageRef& a, const MessageRef& b) { return a.number < b.number; });
  return 0;
}

bool TopicMessages::load_block(std::size_t block) {
  if (block == block_) return true;
  // The cache is marked empty before the read, so that a failed read cannot leave the old block's
  // number over cleared entries.
  block_ = kNotFound;
  block_refs_.clear();
  const std::size_t first = block * kBlockEntries;
  // The last block may be shorter: of 1300 entries, block 2 starts at 1024 and holds 276. A block
  // past the end would make the subtraction wrap, which at() prevents by checking the place first.
  const std::size_t count = std::min(kBlockEntries, entries_ - first);
  std::vector<unsigned char> bytes(count * format::kEntrySize);
  if (index_.seek(static_cast<std::int64_t>(first * format::kEntrySize), 0) != 0 ||
      index_.read(bytes.data(), bytes.size()) != bytes.size())
    return false;
  for (std::size_t i = 0; i < count; ++i) {
    format::IndexEntry entry;
    format::decode_entry(bytes.data() + i * format::kEntrySize, &entry);
    block_refs_.push_back(ref_of(entry));
  }
  block_ = block;
  return true;
}

bool TopicMessages::at(std::size_t place, MessageRef* ref) {
  if (place >= size()) return false;
  if (!index_.is_open()) {
    *ref = parsed_[place];
    return true;
  }
  // Place 700 is entry 188 of block 1.
  if (!load_block(place / kBlockEntries)) return false;
  *ref = block_refs_[place % kBlockEntries];
  return true;
}

std::size_t TopicMessages::find(std::uint32_t number) {
  // Finds the first place whose number is not below the wanted one, so of equal numbers the first
  // is returned. A failed read in between also gives kNotFound.
  std::size_t low = 0, high = size();
  MessageRef ref;
  while (low < high) {
    std::size_t mid = low + (high - low) / 2;
    if (!at(mid, &ref)) return kNotFound;
    if (ref.number < number)
      low = mid + 1;
    else
      high = mid;
  }
  if (low < size() && at(low, &ref) && ref.number == number) return low;
  return kNotFound;
}

int TopicMessages::read_text(const MessageRef& ref, std::string* text, std::string* error,
                             std::int64_t limit) {
  std::int64_t length = limit >= 0 ? std::min(limit, ref.length) : ref.length;
  text->assign(static_cast<std::size_t>(std::max<std::int64_t>(length, 0)), '\0');
  if (file_.seek(ref.start, 0) != 0) {
    *error = "cannot read " + topic_.path;
    return -1;
  }
  text->resize(file_.read(text->data(), text->size()));
  if (static_cast<std::int64_t>(text->size()) != length) {
    *error = "cannot read " + topic_.path + ": it is shorter than its index says";
    return -1;
  }
  // A read with a limit, such as summary() makes, skips this test, which for mail means opening
  // and scanning the file again. When it comes from an index, it still has to pass the separator
  // check below.
  if (limit < 0 && !is_message(ref, *text)) {
    *error = source_ == TopicSource::kIndex
                 ? "the index of " + topic_.path + " does not fit the topic file (message " +
                       std::to_string(ref.number) + "); run TRINDEX"
                 : topic_.path + " changed while it was read (message " +
                       std::to_string(ref.number) + ")";
    return -1;
  }
  if (source_ == TopicSource::kIndex && !starts_with_separator(*text)) {
    *error = "the index of " + topic_.path + " does not fit the topic file (message " +
             std::to_string(ref.number) + "); run TRINDEX";
    return -1;
  }
  return 0;
}

bool TopicMessages::is_message(const MessageRef& ref, std::string_view text) {
  if (topic_.mail) {
    // The mail's scanner, run again where the message starts, must find this message with this
    // length.
    platform::Stream mail_text;
    if (mail_text.open(topic_.path.c_str(), "r") != 0) return false;
    shared::LineReader lines;
    format::IndexEntry entry{};
    const std::int32_t next =
        format::scan_mail_message(mail_text, static_cast<std::int32_t>(ref.start), &entry, lines);
    return next > ref.start && entry.number == ref.number && next - ref.start == ref.length;
  }
  // A conference message starts with its separator line, then the header line that names its
  // number.
  std::size_t at = 0;
  if (!starts_with_separator(text)) return false;
  first_line(text, &at);
  std::size_t unused = 0;
  const std::string header_line = first_line(text.substr(at), &unused);
  shared::HeaderFields fields;
  return shared::read_header_line(header_line.data(), header_line.size(), &fields) &&
         fields.number == ref.number;
}

MessageSummary TopicMessages::summary(const MessageRef& ref) {
  std::string text, error;
  // A failed read gives an empty summary and drops the error text, so a message list can still be
  // sorted: sort_rows() then gets an empty key.
  if (read_text(ref, &text, &error, kSummaryBytes) != 0) return {};
  return summarize(text, topic_.mail);
}

MessageSummary summarize(std::string_view text, bool mail) {
  MessageSummary summary;
  std::vector<std::string_view> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  auto cut = [](std::string_view s) { return std::string(trim(s).substr(0, kSubjectMax)); };
  if (mail) {
    for (std::string_view line : lines) {
      if (summary.date.empty() && line.starts_with("Date: ")) summary.date = cut(line.substr(6));
      if (line.starts_with("Subject: ")) {
        summary.subject = cut(line.substr(9));
        break;
      }
    }
    return summary;
  }
  // In the header line, the date is what follows the character count.
  if (lines.size() > 1) {
    std::string_view header = lines[1];
    std::size_t chars = header.find(" chars,");
    // The 7 skips " chars," itself: "99 chars, Wed Dec 23 08:00:00 2026" leaves "Wed Dec 23
    // 08:00:00 2026".
    if (chars != std::string_view::npos) summary.date = cut(header.substr(chars + 7));
  }
  std::size_t body = 2;
  auto is_rule = [](std::string_view line) {
    line = trim(line);
    return line.size() >= 10 && line.find_first_not_of('-') == std::string_view::npos;
  };
  // A message from a news server keeps its subject in the header part; the service's messages have
  // none, so their first line of text stands for it.
  while (body < lines.size() && !is_rule(lines[body])) {
    if (summary.subject.empty() && lines[body].starts_with("Subject: "))
      summary.subject = cut(lines[body].substr(9));
    ++body;
  }
  if (!summary.subject.empty()) return summary;
  // When no rule was found, body equals the number of lines, so this loop does not run and the
  // subject stays empty.
  for (std::size_t i = body + 1; i < lines.size(); ++i) {
    if (!trim(lines[i]).empty()) {
      summary.subject = cut(lines[i]);
      break;
    }
  }
  return summary;
}

}  // namespace reader
