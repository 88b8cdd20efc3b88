// This file builds and sorts indexes. A message file is parsed into its
// index file (from scratch, or resumed after the message indexed last), an
// index is sorted by message number, and the check from scratch makes the
// report from the sorted index and a whole rewrite of a file out of order.
// The incremental check is in message_index_check.cc, and the rewrites and
// their journal are in message_index_rewrite.cc.
#include "indexer/message_index.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <new>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "format/message_file.h"
#include "format/topic_map.h"
#include "indexer/gap_report.h"
#include "indexer/message_index_parts.h"
#include "platform/dos.h"
#include "shared/paths.h"
#include "shared/text_utils.h"
#include "shared/tool_frame.h"

namespace indexer {
namespace {

constexpr char kIndexLineFormat[] = "Index: %s\n";
constexpr char kTopicRefusedFormat[] = "ERROR: Topic file path too long: %s.\n";
constexpr char kNoFreeNameFormat[] = "ERROR: No free topic file name for: %s.\n";
constexpr char kPathTooLongFormat[] = "ERROR: Path too long: %s.\n";
constexpr char kTooManyLinesFormat[] =
    "ERROR: Message too long for its index, not indexed: %s/%s #%lu.\n";

// These are write_index_record's results.
constexpr int kRecordWritten = 0;
constexpr int kRecordWriteFailed = -1;
constexpr int kTopicRefused = -2;  // no topic file path of at most 64 characters

// Returns the text conference/topic of a refused topic.
constexpr int kNameBufferSize = 100;

// Index files of at most two entries are not resumed.
constexpr std::int64_t kShortIndexBytes = 2 * kEntryBytes;

// Copies one entry's lines into the rewrite file: a new number goes after what was copied so far,
// and a repeat goes over the previous copy of its number.
bool copy_entry(format::MessageParser& parser, const format::IndexEntry& entry, bool repeat,
                int layout, platform::Stream& message, platform::Stream& rewrite,
                std::int64_t* copy_start, CopiedMessage* copied) {
  if (message.seek(entry.start, SEEK_SET) != 0) return false;
  if (repeat) {
    if (rewrite.seek(*copy_start, SEEK_SET) != 0) return false;
  } else {
    *copy_start = rewrite.tell();
  }
  return copy_message(parser, message, rewrite, entry, layout, copied);
}

// Walks the sorted index for the report and copies each number once into the rewrite file when it
// is open (the last copy of a repeated number stays). Text that no entry covers stays at the end,
// and the rewrite is cut after what was written. Returns false when writing the rewrite failed; the
// report is made all the same. `last` (which may be null) gets the last entry. With a rewrite,
// `made` gets the lengths that the rewrite's index changes, or false when only a parse can tell.
bool check_and_copy(format::MessageParser& parser, int layout, platform::Stream& index,
                    platform::Stream& message, platform::Stream* rewrite, GapReport& report,
                    format::IndexEntry* last, MadeLengths* made = nullptr) {
  bool copy_failed = false;
  int copy_error = 0;
  std::int64_t copy_start = 0;
  std::int32_t last_start = -1;
  std::int64_t covered_end = -1;
  std::vector<CopiedMessage> copied;

  index.rewind();
  format::IndexEntry entry;
  while (format::read_entry(index, &entry) == 0) {
    bool repeat = report.take(entry.number);
    if (last != nullptr) *last = entry;
    if (rewrite == nullptr) continue;
    CopiedMessage one;
    if (!copy_failed &&
        !copy_entry(parser, entry, repeat, layout, message, *rewrite, &copy_start, &one)) {
      copy_failed = true;
      copy_error = errno;
    }
    if (!copy_failed) {
      if (repeat && !copied.empty()) {
        copied.back() = one;
      } else {
        copied.push_back(one);
      }
    }
    if (!copy_failed && entry.start >= last_start) {
      last_start = entry.start;
      covered_end = message.tell();
    }
  }

  if (rewrite == nullptr) return true;
  if (copy_failed) {
    errno = copy_error;
    return false;
  }
  // An incomplete last message was never indexed; its text is kept.
  const std::int64_t rest_start = rewrite->tell();
  if (covered_end >= 0 && message.seek(covered_end, SEEK_SET) == 0 &&
      !copy_rest(parser, message, *rewrite)) {
    return false;
  }
  if (rewrite->flush() != 0) return false;
  if (made != nullptr) {
    std::vector<format::IndexEntry> entries;
    made->made = rewrite_entries(copied, rewrite->tell() > rest_start, &entries);
    made->count = entries.size();
    for (std::size_t i = 0; made->made && i < entries.size(); ++i) {
      if (entries[i].length != copied[i].old_length)
        made->lengths.push_back({i, entries[i].length});
    }
  }
  // A repeat that replaced a longer copy at the end leaves old lines behind.
  return rewrite->truncate(rewrite->tell()) == 0;
}

// Sorts the index in memory: the whole index is read, sorted stably and
// written back once when anything moved.
SortResult sort_in_memory(platform::Stream& index, format::IndexEntry* entries, std::int64_t count,
                          bool* repeats) {
  index.rewind();
  std::int64_t read = 0;
  while (read < count && format::read_entry(index, &entries[read]) == 0) ++read;
  if (read == 0) return SortResult::kReadFailed;
  format::IndexEntry* end = entries + read;
  bool sorted = std::is_sorted(entries, end, by_number);
  if (!sorted) std::stable_sort(entries, end, by_number);
  if (repeats != nullptr) {
    *repeats = std::adjacent_find(entries, end, [](const auto& a, const auto& b) {
                 return a.number == b.number;
               }) != end;
  }
  if (sorted) return SortResult::kInOrder;
  index.rewind();
  for (const format::IndexEntry* e = entries; e != end; ++e) {
    if (format::write_entry(index, *e) != 0) return SortResult::kWriteFailed;
  }
  return index.flush() == 0 ? SortResult::kResorted : SortResult::kWriteFailed;
}

// Sorts the index without memory for the whole of it: each pass over the
// file carries the largest entry so far towards the end, and equal numbers
// are never swapped.
SortResult sort_by_passes(platform::Stream& index, bool* repeats) {
  const std::int64_t size = static_cast<std::int64_t>(format::kEntrySize);
  bool repeated = false;
  bool resorted = false;
  bool swapped = true;
  while (swapped) {
    swapped = false;
    // The pass that swaps nothing compares every neighbour.
    repeated = false;
    index.rewind();
    std::int64_t slot = 0;
    format::IndexEntry a;
    format::IndexEntry b;
    if (format::read_entry(index, &a) != 0) return SortResult::kReadFailed;
    while (format::read_entry(index, &b) == 0) {
      if (a.number == b.number) repeated = true;
      if (a.number <= b.number) {
        slot += size;
        a = b;
        continue;
      }
      swapped = resorted = true;
      if (index.seek(slot, SEEK_SET) != 0 || format::write_entry(index, b) != 0) {
        return SortResult::kWriteFailed;
      }
      slot = index.tell();
      if (format::write_entry(index, a) != 0) return SortResult::kWriteFailed;
      // Reading goes on behind the two entries just written.
      index.seek(index.tell(), SEEK_SET);
    }
  }
  if (index.flush() != 0) return SortResult::kWriteFailed;
  if (repeats != nullptr) *repeats = repeated;
  return resorted ? SortResult::kResorted : SortResult::kInOrder;
}

}  // namespace

format::IndexEntry entry_of_message(const format::MessageParser& parser, std::int32_t start) {
  const format::MessageRecord& record = parser.record();
  format::IndexEntry entry;
  std::memset(entry.author, '?', sizeof entry.author);
  std::memcpy(entry.author, record.author, std::strlen(record.author) + 1);
  entry.number = record.number;
  entry.comment_to = record.comment_to;
  entry.start = start;
  entry.length = parser.message_length();
  entry.line_count = record.line_count;
  return entry;
}

bool copy_rest(format::MessageParser& parser, platform::Stream& message,
               platform::Stream& rewrite) {
  while (parser.read_line(message) != nullptr) {
    std::size_t length = static_cast<std::size_t>(parser.line_length());
    if (rewrite.write(parser.line(), length) != length) return false;
  }
  return true;
}

bool copy_message(format::MessageParser& parser, platform::Stream& message,
                  platform::Stream& rewrite, const format::IndexEntry& old, int layout,
                  CopiedMessage* copied) {
  *copied = CopiedMessage{};
  copied->entry = old;
  copied->old_length = old.length;
  copied->entry.start = static_cast<std::int32_t>(rewrite.tell());
  copied->last_line_start = copied->entry.start;
  for (long i = 0; i < old.line_count; ++i) {
    if (parser.read_line(message) == nullptr) break;
    copied->last_line_start = rewrite.tell();
    std::size_t length = static_cast<std::size_t>(parser.line_length());
    if (rewrite.write(parser.line(), length) != length) return false;
    copied->ends_in_line_feed = length > 0 && parser.line()[length - 1] == '\n';
    copied->ends_in_separator =
        format::is_separator_line(parser.line(), parser.line_length(), layout);
    // The rule line is looked for after the separator and header lines.
    const format::Layout& l = format::kLayouts[layout];
    if (i >= 2 && length == l.rule_length && std::memcmp(parser.line(), l.rule, length) == 0) {
      copied->header_ended = true;
    }
  }
  copied->entry.length = static_cast<std::int32_t>(rewrite.tell() - copied->entry.start);
  return true;
}

bool rewrite_entries(const std::vector<CopiedMessage>& copied, bool rest_copied,
                     std::vector<format::IndexEntry>* entries) {
  entries->clear();
  entries->reserve(copied.size());
  for (std::size_t i = 0; i < copied.size(); ++i) {
    const bool last = i + 1 == copied.size();
    if (!copied[i].ends_in_line_feed || (last && rest_copied)) return false;
    if (last && !rest_copied && !copied[i].header_ended) return false;
    entries->push_back(copied[i].entry);
    // The parse ends a message before a separator line that nothing follows, and still counts the
    // line.
    if (last && !rest_copied && copied[i].ends_in_separator) {
      entries->back().length =
          static_cast<std::int32_t>(copied[i].last_line_start - copied[i].entry.start);
    }
  }
  return true;
}

bool same_entry(const format::IndexEntry& a, const format::IndexEntry& b) {
  unsigned char x[format::kEntrySize];
  unsigned char y[format::kEntrySize];
  format::encode_entry(a, x);
  format::encode_entry(b, y);
  return std::memcmp(x, y, sizeof x) == 0;
}

bool by_number(const format::IndexEntry& a, const format::IndexEntry& b) {
  return a.number < b.number;
}

// Reads `count` entries from entry `first` on.
bool read_entries(platform::Stream& index, std::int64_t first, std::int64_t count,
                  std::vector<format::IndexEntry>* entries) {
  entries->resize(static_cast<std::size_t>(count));
  if (index.seek(first * kEntryBytes, SEEK_SET) != 0) return false;
  for (format::IndexEntry& e : *entries) {
    if (format::read_entry(index, &e) != 0) return false;
  }
  return true;
}

// Takes the index's entries from the first up to `count` into the report.
bool report_entries(platform::Stream& index, std::int64_t count, GapReport& report) {
  std::vector<format::IndexEntry> chunk;
  for (std::int64_t first = 0; first < count; first += kEntriesPerRead) {
    if (!read_entries(index, first, std::min(kEntriesPerRead, count - first), &chunk)) return false;
    for (const format::IndexEntry& e : chunk) report.take(e.number);
  }
  return true;
}

// Cuts the index after `kept` entries and writes `entries` after them.
bool write_index_tail(platform::Stream& index, std::int64_t kept,
                      const std::vector<format::IndexEntry>& entries, std::size_t from) {
  if (index.length() != kept * kEntryBytes && index.truncate(kept * kEntryBytes) != 0) return false;
  if (index.seek(0, SEEK_END) != 0) return false;
  for (std::size_t i = from; i < entries.size(); ++i) {
    if (format::write_entry(index, entries[i]) != 0) return false;
  }
  return index.flush() == 0;
}

// Returns the one spelling of a file, so that two names of one topic file are seen as one.
std::string file_key(const char* path) {
  char qualified[shared::kQualifiedMax];
  const char* key = shared::qualify_path(path, qualified);
  return key != nullptr ? key : path;
}

// Keeps a topic's gaps in its state, but only while they are few.
void keep_gaps(const std::vector<format::Gap>& gaps, format::TopicState* state) {
  state->gaps_kept = gaps.size() <= format::kGapsKept;
  state->gaps = state->gaps_kept ? gaps : std::vector<format::Gap>{};
}

// Hashes a topic file's bytes from `from` to its end, and tells whether a text-mode copy of them
// would give them back.
bool hash_tail(const char* path, std::int64_t from, std::int64_t length, std::uint64_t* hash) {
  platform::Stream raw;
  shared::TextScan scan;
  shared::HashedRange range{from, length};
  if (raw.open(path, "rb") != 0 || !shared::scan_text(raw, from, &scan, std::span(&range, 1)) ||
      scan.bare_line_feed || scan.end_mark) {
    return false;
  }
  *hash = range.hash;
  return true;
}

MessageIndexer::MessageIndexer(IndexMode mode, format::TopicMap* topic_map,
                               RewriteHook before_rewrite, format::CheckState* state)
    : mode_(mode),
      topic_map_(topic_map),
      before_rewrite_(std::move(before_rewrite)),
      state_(state) {}

// A full disk has its own text; any other failure names the file. A full
// disk starts no other file.
void MessageIndexer::report_write_failure(const char* path) {
  if (shared::report_write_failure(path)) disk_full_ = true;
}

// Writes one record at the end of the index. In direct mode it is the
// parsed message as a descriptor, with the topic file path of its
// conference and topic filled in (the entry is not used); a message whose
// topic file path does not fit gives kTopicRefused after an error line
// naming the topic, and nothing is written. Otherwise it is the entry.
int MessageIndexer::write_index_record(const format::IndexEntry& entry, platform::Stream& index) {
  if (mode_ != IndexMode::kDirect) {
    return format::write_entry(index, entry) == 0 ? kRecordWritten : kRecordWriteFailed;
  }
  format::MessageRecord descriptor = parser_.record();
  static const std::string kNoTopicFile;
  format::Refusal why = format::Refusal::kNoPath;
  const std::string& topic_file =
      topic_map_ != nullptr ? topic_map_->path_for(descriptor.conference, descriptor.topic, &why)
                            : kNoTopicFile;
  // A cut path would name another topic's file.
  if (topic_file.empty() || topic_file.size() >= format::kTopicPathField) {
    char name[kNameBufferSize];
    std::snprintf(name, sizeof name, "%s/%s", descriptor.conference, descriptor.topic);
    bool no_free_name = why == format::Refusal::kNoFreeName;
    std::printf(no_free_name ? kNoFreeNameFormat : kTopicRefusedFormat, name);
    return kTopicRefused;
  }
  std::memset(descriptor.topic_path, 0, sizeof descriptor.topic_path);
  std::memcpy(descriptor.topic_path, topic_file.data(), topic_file.size());
  return format::write_descriptor(index, descriptor) == 0 ? kRecordWritten : kRecordWriteFailed;
}

// Chooses where parsing starts in the index as it is left: an unreadable or
// short one is emptied, so that no message is listed twice. Returns the offset to start parsing at
// and the number of entries kept, or -1 when nothing new follows them.
std::int32_t MessageIndexer::choose_start(platform::Stream& index, platform::Stream& message,
                                          int layout, std::int64_t* entry_count) {
  *entry_count = 0;
  std::int64_t length = index.length();
  if (length <= 0) return 0;
  const std::int64_t entry_size = static_cast<std::int64_t>(format::kEntrySize);
  if (length <= kShortIndexBytes || length % entry_size != 0) {
    index.truncate(0);
    return 0;
  }
  // Parsing resumes after the message that lies last in the file, whatever its number, because
  // after a sort the last entry is the highest number instead.
  std::int64_t count = length / entry_size;
  std::int32_t last_start = -1;
  index.rewind();
  format::IndexEntry entry;
  for (std::int64_t i = 0; i < count; ++i) {
    if (format::read_entry(index, &entry) != 0) {
      index.truncate(0);
      return 0;
    }
    last_start = std::max(last_start, entry.start);
  }
  index.seek(0, SEEK_END);
  *entry_count = count;
  long resume = find_resume_offset(parser_, message, last_start, layout);
  return static_cast<std::int32_t>(resume);
}

long find_resume_offset(format::MessageParser& parser, platform::Stream& message, long start,
                        int layout) {
  if (start < 0 || message.seek(start, SEEK_SET) != 0) return -1;
  if (parser.read_line(message) == nullptr) return -1;
  // A separator line in the indexed message's text is no message start
  // unless a header line follows it.
  bool line_pending = false;
  std::int64_t line_start = 0;
  for (;;) {
    if (!line_pending) {
      line_start = message.tell();
      if (parser.read_line(message) == nullptr) return -1;
    }
    line_pending = false;
    if (!format::is_separator_line(parser.line(), parser.line_length(), layout)) continue;
    std::int64_t after_separator = message.tell();
    if (parser.read_line(message) == nullptr) return -1;
    if (parser.parse_header_line(parser.line(), parser.line_length(), nullptr)) {
      return static_cast<long>(line_start);
    }
    line_start = after_separator;
    line_pending = true;
  }
}

SortResult sort_index_file(platform::Stream& index, std::size_t in_memory_limit, bool* repeats) {
  const std::int64_t count = index.length() / static_cast<std::int64_t>(format::kEntrySize);
  // Without memory for the whole index, the passes over the file do the sort.
  std::unique_ptr<format::IndexEntry[]> entries;
  if (count > 0 && static_cast<std::uint64_t>(count) <= in_memory_limit) {
    entries.reset(new (std::nothrow) format::IndexEntry[static_cast<std::size_t>(count)]);
  }
  if (entries != nullptr) return sort_in_memory(index, entries.get(), count, repeats);
  return sort_by_passes(index, repeats);
}

void MessageIndexer::say_index_line(char* path) {
  if (index_line_counter_ == 0) {
    shared::upper_case(path);
    std::printf(kIndexLineFormat, path);
  }
  ++index_line_counter_;
}

void MessageIndexer::index_message_file(char* path, platform::Stream* missing) {
  const bool checking = mode_ == IndexMode::kList && missing != nullptr;
  // A topic file met again is checked as its rewrite left it.
  if (checking && !pending_files_.empty() && pending_files_.contains(file_key(path))) {
    put_rewrites_in_place();
  }
  platform::Stream message;
  if (message.open(path, "r") != 0) {
    std::perror(path);
    return;
  }
  const char* formed = shared::replace_path_parts(path, nullptr, nullptr, shared::kIndexExtension);
  if (formed == nullptr) {
    std::printf(kPathTooLongFormat, path);
    return;
  }
  char index_path[shared::kJoinedMax];
  std::snprintf(index_path, sizeof index_path, "%s", formed);
  if (checking && state_ != nullptr) {
    if (check_appended(path, index_path, message, *missing)) return;
    // What was kept no longer holds once the index is made again.
    state_->erase(path);
    message.rewind();
  }
  check_from_scratch(path, index_path, message, missing);
}

// This holds what building an index found, for the check that follows it.
struct MessageIndexer::BuiltIndex {
  int layout = 0;
  std::int64_t entry_count = 0;
  std::int32_t last_start = -1;  // the start of the message that lies last in the file
  // The "Join" line names the last message delivered, even when a later
  // parse cleared the parser's record.
  MessageName last_name;
  // A message left out of the index must not be reported missing, nor
  // dropped by a rewrite.
  bool left_out = false;
  std::int64_t length = 0;  // the message file's
  shared::TextScan scan;
  shared::HashedRange tail;  // from the last message's start to the end
  bool resorted = false;
  bool repeats = false;
};

// Builds the index from scratch and makes the report from the sorted index;
// the whole file is rewritten in number order unless it is in order
// already.
void MessageIndexer::check_from_scratch(char* path, const char* index_path,
                                        platform::Stream& message, platform::Stream* missing) {
  platform::Stream index;
  BuiltIndex built;
  std::int32_t offset = 0;
  if (!open_for_building(path, index_path, message, missing, index, &built, &offset)) return;
  if (!add_entries(message, index, index_path, offset, built)) return;
  scan_built_text(path, message, missing, built);
  // List mode sorts; direct mode keeps the file's order.
  if (mode_ == IndexMode::kList && built.entry_count >= 2 &&
      !sort_built_index(index, index_path, missing == nullptr, built)) {
    return;
  }
  if (missing == nullptr || built.entry_count < 2 || built.left_out) return;

  // A check's index is open for reading and writing in place already; direct mode opens it again
  // so.
  if (mode_ != IndexMode::kList) {
    index.close();
    if (index.open(index_path, "r+b") != 0) {
      std::printf("%s\n", std::strerror(errno));
      return;
    }
  }
  // A file in order, with each number once and given back whole by a text-mode copy, would be
  // rewritten as the file itself.
  if (!built.resorted && !built.repeats && !built.scan.bare_line_feed && !built.scan.end_mark) {
    keep_in_order(path, index_path, index, message, *missing, built);
    return;
  }
  start_whole_rewrite(path, index_path, index, message, *missing, built);
}

// Opens the index, says its "Index:" line and finds where parsing starts.
// It returns false when nothing is to be parsed, after saying why when
// something failed.
bool MessageIndexer::open_for_building(char* path, const char* index_path,
                                       platform::Stream& message, platform::Stream* missing,
                                       platform::Stream& index, BuiltIndex* built,
                                       std::int32_t* offset) {
  // An index built from scratch is a new file, never one through a link in its place.
  bool from_scratch = mode_ == IndexMode::kDirect || missing != nullptr;
  if (index.open(index_path, from_scratch ? "w+bx" : "a+b") != 0) {
    std::perror(index_path);
    return false;
  }
  say_index_line(path);

  built->layout = parser_.detect_layout(message);
  if (built->layout == format::kEmptyFile) {
    std::perror(path);
    return false;
  }
  if (built->layout == format::kInvalidFile) return false;

  message.rewind();
  *offset = choose_start(index, message, built->layout, &built->entry_count);
  return *offset >= 0;
}

// Parses the messages from `offset` on into the index. A message too long
// for its record is named and left out. It returns false after a failed
// write has been reported.
bool MessageIndexer::add_entries(platform::Stream& message, platform::Stream& index,
                                 const char* index_path, std::int32_t offset, BuiltIndex& built) {
  for (;;) {
    std::int32_t next = parser_.parse_message(message, offset, built.layout);
    if (next == format::kNoMessage) break;
    const format::MessageRecord& record = parser_.record();
    std::memcpy(built.last_name.conference, record.conference, sizeof built.last_name.conference);
    std::memcpy(built.last_name.topic, record.topic, sizeof built.last_name.topic);
    if (record.line_count == 0) {
      std::printf(kTooManyLinesFormat, record.conference, record.topic,
                  static_cast<unsigned long>(record.number));
      built.left_out = true;
      if (next == format::kRunsToEnd) break;
      offset = next;
      continue;
    }
    int written = write_index_record(entry_of_message(parser_, offset), index);
    if (written == kRecordWriteFailed) {
      report_write_failure(index_path);
      return false;
    }
    if (written == kRecordWritten) {
      ++built.entry_count;
      built.last_start = std::max(built.last_start, offset);
    }
    if (next == format::kRunsToEnd) break;
    offset = next;
  }
  if (index.flush() != 0) {
    report_write_failure(index_path);
    return false;
  }
  return true;
}

// Reads the file's bytes once for the end-of-file mark test and for what a
// rewrite would change. Without a check only the mark test is wanted: the
// parse went through the whole text, so only the bytes after a mark it met
// are read.
void MessageIndexer::scan_built_text(const char* path, platform::Stream& message,
                                     platform::Stream* missing, BuiltIndex& built) {
  built.length = message.length();
  built.tail = shared::HashedRange{built.last_start, built.length};
  const bool mark_test_only = missing == nullptr && message.eof();
  if (!mark_test_only || message.ended_at_mark()) {
    const std::int64_t from = mark_test_only ? message.tell() : 0;
    platform::Stream raw;
    if (from < 0 || raw.open(path, "rb") != 0 ||
        !shared::scan_text(
            raw, from, &built.scan,
            mark_test_only ? std::span<shared::HashedRange>() : std::span(&built.tail, 1))) {
      built.scan = shared::TextScan{};
      built.scan.bare_line_feed = true;  // unknown: rewritten as ever
    }
  }
  if (built.scan.text_after_mark) {
    std::printf(shared::kTextAfterEndMarkText, path);
    built.left_out = true;
  }
}

// Sorts the index just built by number. It returns false, after saying
// why, when the sort failed.
bool MessageIndexer::sort_built_index(platform::Stream& index, const char* index_path, bool reopen,
                                      BuiltIndex& built) {
  // An index opened for appending is opened again for writing in place; a new one already is.
  if (reopen) {
    index.close();
    if (index.open(index_path, "r+b") != 0) {
      std::perror(index_path);
      return false;
    }
  }
  switch (sort_index_file(index, kInMemorySortLimit, &built.repeats)) {
    case SortResult::kInOrder:
      break;
    case SortResult::kResorted:
      built.resorted = true;
      break;
    case SortResult::kReadFailed:
      std::printf(shared::kReadingFromText, index_path);
      return false;
    case SortResult::kWriteFailed:
      report_write_failure(index_path);
      return false;
  }
  return true;
}

// A file already in order is reported on and not rewritten; the state
// keeps it, so that the next check reads only what it gains.
void MessageIndexer::keep_in_order(char* path, const char* index_path, platform::Stream& index,
                                   platform::Stream& message, platform::Stream& missing,
                                   const BuiltIndex& built) {
  GapReport report(&missing, built.last_name, false);
  format::TopicState now;
  check_and_copy(parser_, built.layout, index, message, nullptr, report, &now.last);
  if (state_ != nullptr && !index.error()) {
    now.layout = built.layout;
    now.length = built.length;
    now.entries = built.entry_count;
    now.tail_hash = built.tail.hash;
    keep_gaps(report.gaps(), &now);
    state_->put(path, now);
    changed_indexes_.insert(index_path);
  }
}

// Writes the whole file in number order to its rewrite file while the
// report is made. The rewrite takes the file's place at the end of the
// run, once it is complete and on the disk.
void MessageIndexer::start_whole_rewrite(char* path, const char* index_path,
                                         platform::Stream& index, platform::Stream& message,
                                         platform::Stream& missing, const BuiltIndex& built) {
  char rewrite_path[shared::kJoinedMax] = {};
  platform::Stream rewrite;
  if (const char* qvt =
          shared::replace_path_parts(path, nullptr, nullptr, shared::kRewriteExtension)) {
    std::snprintf(rewrite_path, sizeof rewrite_path, "%s", qvt);
    rewrite.open(rewrite_path, "wx");
  } else {
    std::printf(kPathTooLongFormat, path);
  }
  GapReport report(&missing, built.last_name, rewrite.is_open());
  MadeLengths made;
  bool written = check_and_copy(parser_, built.layout, index, message,
                                rewrite.is_open() ? &rewrite : nullptr, report, nullptr, &made);
  int write_error = errno;
  // Lines that ended in a bare LF are CR LF in the rewrite, so the offsets in the index would no
  // longer hold.
  const std::int64_t rewrite_length = rewrite.is_open() ? rewrite.tell() : -1;
  bool length_changed = rewrite.is_open() && rewrite_length != built.length;
  message.close();
  index.close();
  if (!rewrite.is_open()) return;
  if (!written || rewrite.close() != 0) {
    if (written) write_error = errno;
    rewrite.close();
    platform::remove_file(rewrite_path);
    errno = write_error;
    report_write_failure(rewrite_path);
    return;
  }
  whole_rewrites_.push_back({path, index_path, rewrite_path,
                             built.resorted || report.repeats() != 0 || length_changed,
                             report.repeat_lines(), built.layout, rewrite_length, made.made,
                             made.count, std::move(made.lengths)});
  pending_files_.insert(file_key(path));
}

}  // namespace indexer
