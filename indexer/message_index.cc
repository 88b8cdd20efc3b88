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

// write_index_record's results.
constexpr int kRecordWritten = 0;
constexpr int kRecordWriteFailed = -1;
constexpr int kTopicRefused = -2;  // no topic file path of at most 64 characters

// The text conference/topic of a refused topic.
constexpr int kNameBufferSize = 100;

constexpr std::int64_t kEntryBytes = static_cast<std::int64_t>(index_file::kEntrySize);
// Index files of at most two entries are not resumed.
constexpr std::int64_t kShortIndexBytes = 2 * kEntryBytes;
// Entries read at a time where an index is read backwards.
constexpr std::int64_t kEntriesPerRead = 2048;
constexpr std::size_t kCopyBlock = 1 << 16;

index_file::IndexEntry entry_of_message(const MessageParser& parser, std::int32_t start) {
  const index_file::MessageRecord& record = parser.record();
  index_file::IndexEntry entry;
  std::memset(entry.author, '?', sizeof entry.author);
  std::memcpy(entry.author, record.author, std::strlen(record.author) + 1);
  entry.number = record.number;
  entry.comment_to = record.comment_to;
  entry.start = start;
  entry.length = parser.message_length();
  entry.line_count = record.line_count;
  return entry;
}

// Copies `lines` lines of the message file, from its position, to the
// rewrite file. False when a write failed.
bool copy_lines(MessageParser& parser, dos::Stream& message, dos::Stream& rewrite, long lines) {
  for (long i = 0; i < lines; ++i) {
    if (parser.read_line(message) == nullptr) break;
    std::size_t length = static_cast<std::size_t>(parser.line_length());
    if (rewrite.write(parser.line(), length) != length) return false;
  }
  return true;
}

// Copies one entry's lines into the rewrite file: a new number after what
// was copied so far, a repeat over the previous copy of its number.
bool copy_entry(MessageParser& parser, const index_file::IndexEntry& entry, bool repeat,
                dos::Stream& message, dos::Stream& rewrite, std::int64_t* copy_start) {
  if (message.seek(entry.start, SEEK_SET) != 0) return false;
  if (repeat) {
    if (rewrite.seek(*copy_start, SEEK_SET) != 0) return false;
  } else {
    *copy_start = rewrite.tell();
  }
  return copy_lines(parser, message, rewrite, entry.line_count);
}

// Copies the lines from the message file's position to its end.
bool copy_rest(MessageParser& parser, dos::Stream& message, dos::Stream& rewrite) {
  while (parser.read_line(message) != nullptr) {
    std::size_t length = static_cast<std::size_t>(parser.line_length());
    if (rewrite.write(parser.line(), length) != length) return false;
  }
  return true;
}

// Walks the sorted index for the report and copies each number once into
// the rewrite file when it is open (the last copy of a repeated number
// stays). Text that no entry covers stays at the end, and the rewrite is
// cut after what was written. False when writing the rewrite failed; the
// report is made all the same. `last` (may be null) gets the last entry.
bool check_and_copy(MessageParser& parser, dos::Stream& index, dos::Stream& message,
                    dos::Stream* rewrite, GapReport& report, index_file::IndexEntry* last) {
  bool copy_failed = false;
  int copy_error = 0;
  std::int64_t copy_start = 0;
  std::int32_t last_start = -1;
  std::int64_t covered_end = -1;

  index.rewind();
  index_file::IndexEntry entry;
  while (index_file::read_entry(index, &entry) == 0) {
    bool repeat = report.take(entry.number);
    if (last != nullptr) *last = entry;
    if (rewrite == nullptr) continue;
    if (!copy_failed && !copy_entry(parser, entry, repeat, message, *rewrite, &copy_start)) {
      copy_failed = true;
      copy_error = errno;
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
  if (covered_end >= 0 && message.seek(covered_end, SEEK_SET) == 0 &&
      !copy_rest(parser, message, *rewrite)) {
    return false;
  }
  if (rewrite->flush() != 0) return false;
  // A repeat that replaced a longer copy at the end leaves old lines behind.
  return rewrite->truncate(rewrite->tell()) == 0;
}

bool same_entry(const index_file::IndexEntry& a, const index_file::IndexEntry& b) {
  unsigned char x[index_file::kEntrySize];
  unsigned char y[index_file::kEntrySize];
  index_file::encode_entry(a, x);
  index_file::encode_entry(b, y);
  return std::memcmp(x, y, sizeof x) == 0;
}

bool by_number(const index_file::IndexEntry& a, const index_file::IndexEntry& b) {
  return a.number < b.number;
}

// Reads `count` entries from entry `first` on.
bool read_entries(dos::Stream& index, std::int64_t first, std::int64_t count,
                  std::vector<index_file::IndexEntry>* entries) {
  entries->resize(static_cast<std::size_t>(count));
  if (index.seek(first * kEntryBytes, SEEK_SET) != 0) return false;
  for (index_file::IndexEntry& e : *entries) {
    if (index_file::read_entry(index, &e) != 0) return false;
  }
  return true;
}

// Takes the index's entries from the first up to `count` into the report.
bool report_entries(dos::Stream& index, std::int64_t count, GapReport& report) {
  std::vector<index_file::IndexEntry> chunk;
  for (std::int64_t first = 0; first < count; first += kEntriesPerRead) {
    if (!read_entries(index, first, std::min(kEntriesPerRead, count - first), &chunk)) return false;
    for (const index_file::IndexEntry& e : chunk) report.take(e.number);
  }
  return true;
}

// Cuts the index after `kept` entries and writes `entries` after them.
bool write_index_tail(dos::Stream& index, std::int64_t kept,
                      const std::vector<index_file::IndexEntry>& entries, std::size_t from = 0) {
  if (index.length() != kept * kEntryBytes && index.truncate(kept * kEntryBytes) != 0) return false;
  if (index.seek(0, SEEK_END) != 0) return false;
  for (std::size_t i = from; i < entries.size(); ++i) {
    if (index_file::write_entry(index, entries[i]) != 0) return false;
  }
  return index.flush() == 0;
}

// The one spelling of a file, so that two names of one topic file are
// seen as one.
std::string file_key(const char* path) {
  char qualified[paths::kQualifiedMax];
  const char* key = paths::qualify_path(path, qualified);
  return key != nullptr ? key : path;
}

// What is kept of a topic: its gaps only while they are few.
void keep_gaps(const std::vector<Gap>& gaps, TopicState* state) {
  state->gaps_kept = gaps.size() <= kGapsKept;
  state->gaps = state->gaps_kept ? gaps : std::vector<Gap>{};
}

// The hash of a topic file's bytes from `from` to its end, and whether a
// text-mode copy of them would give them back.
bool hash_tail(const char* path, std::int64_t from, std::int64_t length, std::uint64_t* hash) {
  dos::Stream raw;
  text::TextScan scan;
  text::HashedRange range{from, length};
  if (raw.open(path, "rb") != 0 || !text::scan_text(raw, from, &scan, std::span(&range, 1)) ||
      scan.bare_line_feed || scan.end_mark) {
    return false;
  }
  *hash = range.hash;
  return true;
}

}  // namespace

MessageIndexer::MessageIndexer(IndexMode mode, topics::TopicMap* topic_map,
                               RewriteHook before_rewrite, CheckState* state)
    : mode_(mode),
      topic_map_(topic_map),
      before_rewrite_(std::move(before_rewrite)),
      state_(state) {}

// A full disk has its own text; any other failure names the file. A full
// disk starts no other file.
void MessageIndexer::report_write_failure(const char* path) {
  if (frame::report_write_failure(path)) disk_full_ = true;
}

// Writes one record at the end of the index. In direct mode it is the
// parsed message as a descriptor, with the topic file path of its
// conference and topic filled in (the entry is not used); a message whose
// topic file path does not fit gives kTopicRefused after an error line
// naming the topic, and nothing is written. Otherwise it is the entry.
int MessageIndexer::write_index_record(const index_file::IndexEntry& entry, dos::Stream& index) {
  if (mode_ != IndexMode::kDirect) {
    return index_file::write_entry(index, entry) == 0 ? kRecordWritten : kRecordWriteFailed;
  }
  index_file::MessageRecord descriptor = parser_.record();
  static const std::string kNoTopicFile;
  topics::Refusal why = topics::Refusal::kNoPath;
  const std::string& topic_file =
      topic_map_ != nullptr ? topic_map_->path_for(descriptor.conference, descriptor.topic, &why)
                            : kNoTopicFile;
  // A cut path would name another topic's file.
  if (topic_file.empty() || topic_file.size() >= index_file::kTopicPathField) {
    char name[kNameBufferSize];
    std::snprintf(name, sizeof name, "%s/%s", descriptor.conference, descriptor.topic);
    bool no_free_name = why == topics::Refusal::kNoFreeName;
    std::printf(no_free_name ? kNoFreeNameFormat : kTopicRefusedFormat, name);
    return kTopicRefused;
  }
  std::memset(descriptor.topic_path, 0, sizeof descriptor.topic_path);
  std::memcpy(descriptor.topic_path, topic_file.data(), topic_file.size());
  return index_file::write_descriptor(index, descriptor) == 0 ? kRecordWritten : kRecordWriteFailed;
}

// The index as it is left: an unreadable or short one is emptied, so that
// no message is listed twice. Returns the offset to start parsing at and
// the number of entries kept, or -1 when nothing new follows them.
std::int32_t MessageIndexer::choose_start(dos::Stream& index, dos::Stream& message, int layout,
                                          std::int64_t* entry_count) {
  *entry_count = 0;
  std::int64_t length = index.length();
  if (length <= 0) return 0;
  const std::int64_t entry_size = static_cast<std::int64_t>(index_file::kEntrySize);
  if (length <= kShortIndexBytes || length % entry_size != 0) {
    index.truncate(0);
    return 0;
  }
  // Resume after the message that lies last in the file, whatever its
  // number: after a sort the last entry is the highest number instead.
  std::int64_t count = length / entry_size;
  std::int32_t last_start = -1;
  index.rewind();
  index_file::IndexEntry entry;
  for (std::int64_t i = 0; i < count; ++i) {
    if (index_file::read_entry(index, &entry) != 0) {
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

long find_resume_offset(MessageParser& parser, dos::Stream& message, long start, int layout) {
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
    if (!is_separator_line(parser.line(), parser.line_length(), layout)) continue;
    std::int64_t after_separator = message.tell();
    if (parser.read_line(message) == nullptr) return -1;
    if (parser.parse_header_line(parser.line(), parser.line_length(), nullptr)) {
      return static_cast<long>(line_start);
    }
    line_start = after_separator;
    line_pending = true;
  }
}

SortResult sort_index_file(dos::Stream& index, std::size_t in_memory_limit, bool* repeats) {
  bool repeated = false;
  const std::int64_t size = static_cast<std::int64_t>(index_file::kEntrySize);
  std::int64_t count = index.length() / size;
  // Without memory for the whole index the passes over the file do it.
  std::unique_ptr<index_file::IndexEntry[]> entries;
  if (count > 0 && static_cast<std::uint64_t>(count) <= in_memory_limit) {
    entries.reset(new (std::nothrow) index_file::IndexEntry[static_cast<std::size_t>(count)]);
  }
  if (entries != nullptr) {
    index.rewind();
    std::int64_t read = 0;
    while (read < count && index_file::read_entry(index, &entries[read]) == 0) ++read;
    if (read == 0) return SortResult::kReadFailed;
    index_file::IndexEntry* end = entries.get() + read;
    bool sorted = std::is_sorted(entries.get(), end, by_number);
    if (!sorted) std::stable_sort(entries.get(), end, by_number);
    if (repeats != nullptr) {
      *repeats = std::adjacent_find(entries.get(), end, [](const auto& a, const auto& b) {
                   return a.number == b.number;
                 }) != end;
    }
    if (sorted) return SortResult::kInOrder;
    index.rewind();
    for (const index_file::IndexEntry* e = entries.get(); e != end; ++e) {
      if (index_file::write_entry(index, *e) != 0) return SortResult::kWriteFailed;
    }
    return index.flush() == 0 ? SortResult::kResorted : SortResult::kWriteFailed;
  }

  // Each pass carries the largest entry so far towards the end; equal
  // numbers are never swapped.
  bool resorted = false;
  bool swapped = true;
  while (swapped) {
    swapped = false;
    // The pass that swaps nothing compares every neighbour.
    repeated = false;
    index.rewind();
    std::int64_t slot = 0;
    index_file::IndexEntry a;
    index_file::IndexEntry b;
    if (index_file::read_entry(index, &a) != 0) return SortResult::kReadFailed;
    while (index_file::read_entry(index, &b) == 0) {
      if (a.number == b.number) repeated = true;
      if (a.number <= b.number) {
        slot += size;
        a = b;
        continue;
      }
      swapped = resorted = true;
      if (index.seek(slot, SEEK_SET) != 0 || index_file::write_entry(index, b) != 0) {
        return SortResult::kWriteFailed;
      }
      slot = index.tell();
      if (index_file::write_entry(index, a) != 0) return SortResult::kWriteFailed;
      // Reading goes on behind the two entries just written.
      index.seek(index.tell(), SEEK_SET);
    }
  }
  if (index.flush() != 0) return SortResult::kWriteFailed;
  if (repeats != nullptr) *repeats = repeated;
  return resorted ? SortResult::kResorted : SortResult::kInOrder;
}

void MessageIndexer::say_index_line(char* path) {
  if (index_line_counter_ == 0) {
    text::upper_case(path);
    std::printf(kIndexLineFormat, path);
  }
  ++index_line_counter_;
}

void MessageIndexer::index_message_file(char* path, dos::Stream* missing) {
  const bool checking = mode_ == IndexMode::kList && missing != nullptr;
  // A topic file met again is checked as its rewrite left it.
  if (checking && !pending_files_.empty() && pending_files_.contains(file_key(path))) {
    put_rewrites_in_place();
  }
  dos::Stream message;
  if (message.open(path, "r") != 0) {
    std::perror(path);
    return;
  }
  const char* formed = paths::replace_path_parts(path, nullptr, nullptr, paths::kIndexExtension);
  if (formed == nullptr) {
    std::printf(kPathTooLongFormat, path);
    return;
  }
  char index_path[paths::kJoinedMax];
  std::snprintf(index_path, sizeof index_path, "%s", formed);
  if (checking && state_ != nullptr) {
    if (check_appended(path, index_path, message, *missing)) return;
    // What was kept no longer holds once the index is made again.
    state_->erase(path);
    message.rewind();
  }
  check_from_scratch(path, index_path, message, missing);
}

// The check of a topic file kept in the state that has only grown since:
// the last message it had is parsed again, with what was appended after
// it; the new entries are merged into the sorted index and the report is
// made from what was kept and the new entries. A file that is still in
// order is not rewritten; else it is rewritten from its first message that
// moves. False, before anything is said or changed, when the file or its
// index is not as the state left them (or holds what a check from scratch
// names): the caller checks from scratch.
bool MessageIndexer::check_appended(char* path, const char* index_path, dos::Stream& message,
                                    dos::Stream& missing) {
  const TopicState* found = state_->find(path);
  if (found == nullptr) return false;
  const TopicState kept = *found;
  const std::int64_t length = message.length();
  if (kept.entries < 2 || length < kept.length) return false;
  dos::Stream index;
  index_file::IndexEntry last;
  if (index.open(index_path, "r+b") != 0 || index.length() != kept.entries * kEntryBytes ||
      index.seek((kept.entries - 1) * kEntryBytes, SEEK_SET) != 0 ||
      index_file::read_entry(index, &last) != 0 || !same_entry(last, kept.last)) {
    return false;
  }

  // What was appended may belong to the last message: it is parsed again.
  std::vector<index_file::IndexEntry> added;
  MessageName name;
  for (std::int32_t offset = kept.last.start;;) {
    std::int32_t next = parser_.parse_message(message, offset, kept.layout);
    if (next == kNoMessage) break;
    const index_file::MessageRecord& record = parser_.record();
    if (record.line_count == 0) return false;
    std::memcpy(name.conference, record.conference, sizeof name.conference);
    std::memcpy(name.topic, record.topic, sizeof name.topic);
    added.push_back(entry_of_message(parser_, offset));
    if (next == kRunsToEnd) break;
    offset = next;
  }
  if (added.empty() || added.front().start != kept.last.start ||
      added.front().number != kept.last.number) {
    return false;
  }
  // Only the new bytes can hold an end-of-file mark: the old ones had none.
  dos::Stream raw;
  text::TextScan scan;
  text::HashedRange ranges[] = {{kept.last.start, kept.length}, {added.back().start, length}};
  if (raw.open(path, "rb") != 0 || !text::scan_text(raw, kept.last.start, &scan, ranges) ||
      ranges[0].hash != kept.tail_hash || scan.text_after_mark) {
    return false;
  }

  bool in_order = !scan.bare_line_feed && !scan.end_mark;
  for (std::size_t i = 1; in_order && i < added.size(); ++i) {
    in_order = added[i].number > added[i - 1].number;
  }
  if (in_order) {
    say_index_line(path);
    const bool last_same = same_entry(added.front(), kept.last);
    const std::int64_t stay = last_same ? kept.entries : kept.entries - 1;
    const std::size_t first_new = last_same ? 1 : 0;
    if (first_new < added.size()) {
      if (!write_index_tail(index, stay, added, first_new)) {
        report_write_failure(index_path);
        return true;
      }
      changed_indexes_.insert(index_path);
    }
    GapReport report(&missing, name, false);
    if (kept.gaps_kept) {
      for (const Gap& gap : kept.gaps) report.replay(gap);
      report.resume_after(kept.last.number);
      for (std::size_t i = 1; i < added.size(); ++i) report.take(added[i].number);
    } else {
      report_entries(index, kept.entries - 1, report);
      for (const index_file::IndexEntry& e : added) report.take(e.number);
    }
    TopicState now;
    now.layout = kept.layout;
    now.length = length;
    now.entries = stay + static_cast<std::int64_t>(added.size() - first_new);
    now.last = added.back();
    now.tail_hash = ranges[1].hash;
    keep_gaps(report.gaps(), &now);
    state_->put(path, now);
    return true;
  }

  // The old entries from the first that sorts at or after the least new
  // number move; the ones before it stay, and so does the text they cover.
  std::uint32_t least = std::min_element(added.begin(), added.end(), by_number)->number;
  std::vector<index_file::IndexEntry> moved;
  std::int64_t stay = 0;
  bool has_before = false;
  index_file::IndexEntry before{};
  std::vector<index_file::IndexEntry> chunk;
  for (std::int64_t end = kept.entries - 1; end > 0 && !has_before;) {
    std::int64_t first = std::max<std::int64_t>(0, end - kEntriesPerRead);
    if (!read_entries(index, first, end - first, &chunk)) return false;
    for (std::size_t k = chunk.size(); k-- > 0;) {
      if (chunk[k].number < least) {
        before = chunk[k];
        has_before = true;
        stay = first + static_cast<std::int64_t>(k) + 1;
        break;
      }
      moved.push_back(chunk[k]);
    }
    end = first;
  }
  std::reverse(moved.begin(), moved.end());
  std::vector<index_file::IndexEntry> sorted_added = added;
  std::stable_sort(sorted_added.begin(), sorted_added.end(), by_number);
  TailRewrite tail;
  tail.path = path;
  tail.index_path = index_path;
  tail.layout = kept.layout;
  tail.kept_entries = stay;
  tail.kept_last = has_before ? before.number : 0;
  tail.last_in_file = added.back().start;
  tail.change.path = path;
  tail.change.offset = moved.empty() ? kept.last.start : moved.front().start;
  tail.change.length = length;
  std::merge(moved.begin(), moved.end(), sorted_added.begin(), sorted_added.end(),
             std::back_inserter(tail.sorted_tail), by_number);

  say_index_line(path);
  dos::Stream backup;
  if (const char* formed =
          paths::replace_path_parts(path, nullptr, nullptr, paths::kTailExtension)) {
    tail.change.backup = formed;
    backup.open(formed, "wbx");
  }
  GapReport report(&missing, name, backup.is_open());
  if (kept.gaps_kept) {
    for (const Gap& gap : kept.gaps) {
      if (has_before && gap.to <= before.number) report.replay(gap);
    }
  } else {
    report_entries(index, stay, report);
  }
  if (has_before) report.resume_after(before.number);
  tail.kept_gaps = report.gaps();
  for (const index_file::IndexEntry& e : tail.sorted_tail) report.take(e.number);
  index.close();
  if (!backup.is_open()) {
    leave_sorted_tail(tail);
    return true;
  }

  // The old tail, byte for byte, from where the new one starts.
  bool copied = raw.seek(tail.change.offset, SEEK_SET) == 0;
  std::unique_ptr<char[]> block(new char[kCopyBlock]);
  for (std::size_t got; copied && (got = raw.read(block.get(), kCopyBlock)) > 0;) {
    copied = backup.write(block.get(), got) == got;
  }
  copied = copied && !raw.error();
  int error = errno;
  if (backup.close() != 0 || !copied) {
    if (copied) error = errno;
    dos::remove_file(tail.change.backup.c_str());
    errno = error;
    report_write_failure(tail.change.backup.c_str());
    leave_sorted_tail(tail);
    return true;
  }
  for (std::size_t i = 0; i < tail.sorted_tail.size(); ++i) {
    const index_file::IndexEntry& e = tail.sorted_tail[i];
    bool last_copy = i + 1 == tail.sorted_tail.size() || tail.sorted_tail[i + 1].number != e.number;
    if (last_copy) tail.copies.push_back({e.start, e.line_count});
  }
  tail.repeat_lines = report.repeat_lines();
  pending_files_.insert(file_key(path));
  tail_rewrites_.push_back(std::move(tail));
  return true;
}

// The index from scratch, the report from the sorted index, and the whole
// file rewritten in number order unless it is in order already.
void MessageIndexer::check_from_scratch(char* path, const char* index_path, dos::Stream& message,
                                        dos::Stream* missing) {
  // Built from scratch: a new file, never one through a link in its place.
  bool from_scratch = mode_ == IndexMode::kDirect || missing != nullptr;
  dos::Stream index;
  if (index.open(index_path, from_scratch ? "w+bx" : "a+b") != 0) {
    std::perror(index_path);
    return;
  }
  say_index_line(path);

  int layout = parser_.detect_layout(message);
  if (layout == kEmptyFile) {
    std::perror(path);
    return;
  }
  if (layout == kInvalidFile) return;

  message.rewind();
  std::int64_t entry_count = 0;
  std::int32_t offset = choose_start(index, message, layout, &entry_count);
  if (offset < 0) return;

  // The "Join" line names the last message delivered, even when a later
  // parse cleared the parser's record.
  MessageName last_name;
  // A message left out of the index must not be reported missing, nor
  // dropped by a rewrite.
  bool left_out = false;
  std::int32_t last_start = -1;
  for (;;) {
    std::int32_t next = parser_.parse_message(message, offset, layout);
    if (next == kNoMessage) break;
    const index_file::MessageRecord& record = parser_.record();
    std::memcpy(last_name.conference, record.conference, sizeof last_name.conference);
    std::memcpy(last_name.topic, record.topic, sizeof last_name.topic);
    if (record.line_count == 0) {
      std::printf(kTooManyLinesFormat, record.conference, record.topic,
                  static_cast<unsigned long>(record.number));
      left_out = true;
      if (next == kRunsToEnd) break;
      offset = next;
      continue;
    }
    int written = write_index_record(entry_of_message(parser_, offset), index);
    if (written == kRecordWriteFailed) {
      report_write_failure(index_path);
      return;
    }
    if (written == kRecordWritten) {
      ++entry_count;
      last_start = std::max(last_start, offset);
    }
    if (next == kRunsToEnd) break;
    offset = next;
  }
  if (index.flush() != 0) {
    report_write_failure(index_path);
    return;
  }
  // One raw read: the end-of-file mark test, and what a rewrite would
  // change. Without a check only the mark test is wanted: the parse went
  // through the whole text, so only the bytes after a mark it met are read.
  const std::int64_t length = message.length();
  text::TextScan scan;
  text::HashedRange tail{last_start, length};
  const bool mark_test_only = missing == nullptr && message.eof();
  if (!mark_test_only || message.ended_at_mark()) {
    const std::int64_t from = mark_test_only ? message.tell() : 0;
    dos::Stream raw;
    if (from < 0 || raw.open(path, "rb") != 0 ||
        !text::scan_text(raw, from, &scan,
                         mark_test_only ? std::span<text::HashedRange>() : std::span(&tail, 1))) {
      scan = text::TextScan{};
      scan.bare_line_feed = true;  // unknown: rewritten as ever
    }
  }
  if (scan.text_after_mark) {
    std::printf(frame::kTextAfterEndMarkText, path);
    left_out = true;
  }

  bool resorted = false;
  bool repeats = false;
  // List mode sorts; direct mode keeps the file's order.
  if (mode_ == IndexMode::kList && entry_count >= 2) {
    index.close();
    if (index.open(index_path, "r+b") != 0) {
      std::perror(index_path);
      return;
    }
    switch (sort_index_file(index, kInMemorySortLimit, &repeats)) {
      case SortResult::kInOrder:
        break;
      case SortResult::kResorted:
        resorted = true;
        break;
      case SortResult::kReadFailed:
        std::printf(frame::kReadingFromText, index_path);
        return;
      case SortResult::kWriteFailed:
        report_write_failure(index_path);
        return;
    }
  }

  if (missing == nullptr || entry_count < 2 || left_out) return;

  index.close();
  if (index.open(index_path, "r+b") != 0) {
    std::printf("%s\n", std::strerror(errno));
    return;
  }
  // In order, each number once, and given back whole by a text-mode copy:
  // the rewrite would be the file itself.
  if (!resorted && !repeats && !scan.bare_line_feed && !scan.end_mark) {
    GapReport report(missing, last_name, false);
    TopicState now;
    check_and_copy(parser_, index, message, nullptr, report, &now.last);
    if (state_ != nullptr && !index.error()) {
      now.layout = layout;
      now.length = length;
      now.entries = entry_count;
      now.tail_hash = tail.hash;
      keep_gaps(report.gaps(), &now);
      state_->put(path, now);
      changed_indexes_.insert(index_path);
    }
    return;
  }

  char rewrite_path[paths::kJoinedMax] = {};
  dos::Stream rewrite;
  if (const char* qvt =
          paths::replace_path_parts(path, nullptr, nullptr, paths::kRewriteExtension)) {
    std::snprintf(rewrite_path, sizeof rewrite_path, "%s", qvt);
    rewrite.open(rewrite_path, "wx");
  } else {
    std::printf(kPathTooLongFormat, path);
  }
  GapReport report(missing, last_name, rewrite.is_open());
  bool written = check_and_copy(parser_, index, message, rewrite.is_open() ? &rewrite : nullptr,
                                report, nullptr);
  int write_error = errno;
  // Lines that ended in a bare LF are CR LF in the rewrite: the offsets in
  // the index would no longer hold.
  bool length_changed = rewrite.is_open() && rewrite.tell() != length;
  message.close();
  index.close();
  if (!rewrite.is_open()) return;
  // Complete now; on the disk and in place at the end of the run.
  if (!written || rewrite.close() != 0) {
    if (written) write_error = errno;
    rewrite.close();
    dos::remove_file(rewrite_path);
    errno = write_error;
    report_write_failure(rewrite_path);
    return;
  }
  whole_rewrites_.push_back({path, index_path, rewrite_path,
                             resorted || report.repeats() != 0 || length_changed,
                             report.repeat_lines()});
  pending_files_.insert(file_key(path));
}

void MessageIndexer::finish() {
  put_rewrites_in_place();
  write_state();
}

// On the disk together: writeback started for all, then each waited for
// (a sync of the whole file system would wait for whatever else is being
// written there too); when that fails, one at a time, to know which failed
// (with its errno).
bool MessageIndexer::sync_together(const std::vector<std::string>& paths,
                                   std::vector<std::pair<std::string, int>>* failed) {
  if (paths.empty() || dos::sync_files(paths) == 0) return true;
  for (const std::string& path : paths) {
    dos::Stream file;
    if (file.open(path.c_str(), "rb") != 0 || file.sync() != 0) failed->push_back({path, errno});
  }
  return failed->empty();
}

// The run's rewrites in the topic files' places. Every rewrite file and
// every old tail goes on the disk; the journal names the tails; the whole
// rewrites take their files' places; the new tails are written over the
// old ones, put on the disk and committed in the journal; then each
// rewritten file is indexed again.
void MessageIndexer::put_rewrites_in_place() {
  if (whole_rewrites_.empty() && tail_rewrites_.empty()) return;
  std::vector<WholeRewrite> wholes;
  std::vector<TailRewrite> tails;
  wholes.swap(whole_rewrites_);
  tails.swap(tail_rewrites_);
  pending_files_.clear();
  // Indexed again in a later topic's turn, a file says no "Index:" line.
  const int counter = index_line_counter_;
  index_line_counter_ = std::max(counter, 1);

  std::vector<std::string> work;
  std::vector<std::string> backups;
  for (const WholeRewrite& w : wholes) work.push_back(w.rewrite_path);
  for (const TailRewrite& t : tails) backups.push_back(t.change.backup);
  work.insert(work.end(), backups.begin(), backups.end());
  std::vector<std::pair<std::string, int>> failed;
  sync_together(work, &failed);
  auto failed_to_sync = [&failed](const std::string& path) {
    for (const auto& [file, error] : failed) {
      if (file == path) {
        errno = error;
        return true;
      }
    }
    return false;
  };
  std::erase_if(wholes, [&](const WholeRewrite& w) {
    if (!failed_to_sync(w.rewrite_path)) return false;
    report_write_failure(w.rewrite_path.c_str());
    dos::remove_file(w.rewrite_path.c_str());
    return true;
  });
  std::erase_if(tails, [&](const TailRewrite& t) {
    if (!failed_to_sync(t.change.backup)) return false;
    report_write_failure(t.change.backup.c_str());
    leave_sorted_tail(t);
    return true;
  });

  keep_repeats(wholes, tails);

  check_journal::CheckJournal journal;
  std::vector<check_journal::TailChange> changes;
  for (const TailRewrite& t : tails) changes.push_back(t.change);
  if (!tails.empty() && journal.begin(state_->home().c_str(), changes) != 0) {
    report_write_failure(check_journal::journal_path(state_->home().c_str()).c_str());
    for (const TailRewrite& t : tails) leave_sorted_tail(t);
    tails.clear();
  }

  std::erase_if(wholes, [&](const WholeRewrite& w) {
    if (before_rewrite_) before_rewrite_(w.rewrite_path.c_str(), w.path.c_str());
    if (dos::replace_file(w.rewrite_path.c_str(), w.path.c_str()) == 0) return false;
    report_write_failure(w.path.c_str());
    dos::remove_file(w.rewrite_path.c_str());
    return true;
  });

  // A tail that cannot be written, synced or committed gets its old one
  // back at once; the failure is said once.
  auto give_back = [this](std::vector<TailRewrite>& back, const char* failed_path) {
    int error = errno;
    for (const TailRewrite& t : back) {
      check_journal::restore_tail(t.change);
      leave_sorted_tail(t);
    }
    errno = error;
    report_write_failure(failed_path);
    back.clear();
  };
  std::vector<TailRewrite> written;
  for (TailRewrite& t : tails) {
    std::vector<TailRewrite> one;
    if (write_tail(t)) {
      written.push_back(std::move(t));
    } else {
      one.push_back(std::move(t));
      give_back(one, one.front().path.c_str());
    }
  }
  bool cut = true;
  if (!written.empty()) {
    std::vector<std::string> topics;
    changes.clear();
    for (const TailRewrite& t : written) {
      topics.push_back(t.path);
      changes.push_back(t.change);
    }
    failed.clear();
    if (!sync_together(topics, &failed)) {
      std::string path = failed.front().first;
      errno = failed.front().second;
      give_back(written, path.c_str());
    } else if (journal.commit(changes) != 0) {
      give_back(written, check_journal::journal_path(state_->home().c_str()).c_str());
    }
    // Committed: each file is cut to its new length.
    for (const TailRewrite& t : written) {
      dos::Stream topic;
      if (topic.open(t.path.c_str(), "r+b") != 0 || topic.truncate(t.change.new_length) != 0 ||
          topic.close() != 0) {
        report_write_failure(t.path.c_str());
        cut = false;
      }
    }
  }
  for (const WholeRewrite& w : wholes) index_whole_again(w);
  for (const TailRewrite& t : written) index_tail_again(t);
  for (const std::string& backup : backups) {
    if (dos::path_exists(backup.c_str())) dos::remove_file(backup.c_str());
  }
  // A file not cut to its length is cut by the next run's recovery.
  if (cut) journal.end();
  if (counter == 0) index_line_counter_ = 0;
}

// Appends what the rewrites about to take their places drop to the repeats
// file, on the disk before any of them does. A file that cannot take it is
// named; the rewrites go on, for the topic files are right either way.
void MessageIndexer::keep_repeats(const std::vector<WholeRewrite>& wholes,
                                  const std::vector<TailRewrite>& tails) {
  if (repeats_path_.empty()) return;
  std::string lines;
  auto add = [&lines](const std::string& path, const std::string& repeats) {
    if (!repeats.empty()) lines += std::string("Index: ") + text::upper(path) + "\n" + repeats;
  };
  for (const WholeRewrite& w : wholes) add(w.path, w.repeat_lines);
  for (const TailRewrite& t : tails) add(t.path, t.repeat_lines);
  if (lines.empty()) return;
  // Written whole beside it and put in its place, so that a run cut short
  // leaves the record as it was or with the whole of what was added.
  std::string text;
  dos::Stream old;
  if (old.open(repeats_path_.c_str(), "rb") == 0) {
    char block[4096];
    for (std::size_t got; (got = old.read(block, sizeof block)) > 0;) text.append(block, got);
    old.close();
  }
  text += lines;
  const char* formed = paths::replace_path_parts(repeats_path_.c_str(), nullptr, nullptr,
                                                 paths::kRecordWorkExtension);
  std::string work = formed != nullptr ? formed : "";
  dos::Stream file;
  bool kept = !work.empty() && file.open(work.c_str(), "wbx") == 0 &&
              file.write(text.data(), text.size()) == text.size() && file.sync() == 0;
  int error = errno;
  if (file.is_open() && file.close() != 0 && kept) {
    kept = false;
    error = errno;
  }
  if (kept && dos::replace_file(work.c_str(), repeats_path_.c_str()) != 0) {
    kept = false;
    error = errno;
  }
  if (!kept) {
    if (!work.empty()) dos::remove_file(work.c_str());
    errno = error;
    report_write_failure(repeats_path_.c_str());
  }
}

// Writes a tail's new text over its old one, from the backup: the last
// copy of each number in number order, then the text after the message
// last in the file. The file is not cut yet: what follows the new end is
// cut once the journal commits.
bool MessageIndexer::write_tail(TailRewrite& tail) {
  dos::Stream topic;
  dos::Stream backup;
  if (topic.open(tail.path.c_str(), "r+") != 0 ||
      backup.open(tail.change.backup.c_str(), "r") != 0 ||
      topic.seek(tail.change.offset, SEEK_SET) != 0) {
    return false;
  }
  std::int64_t covered_end = -1;
  for (const Copy& c : tail.copies) {
    if (backup.seek(c.start - tail.change.offset, SEEK_SET) != 0 ||
        !copy_lines(parser_, backup, topic, c.line_count)) {
      return false;
    }
    if (c.start == tail.last_in_file) covered_end = backup.tell();
  }
  if (covered_end >= 0 &&
      (backup.seek(covered_end, SEEK_SET) != 0 || !copy_rest(parser_, backup, topic))) {
    return false;
  }
  if (topic.flush() != 0 || backup.error()) return false;
  tail.change.new_length = topic.tell();
  return topic.close() == 0;
}

// The index of a tail rewritten: the entries before its offset stay, the
// new tail is parsed as a check from scratch would parse it, and sorted.
// When that would not give what a whole new index gives, the file is
// indexed whole again.
void MessageIndexer::index_tail_again(const TailRewrite& tail) {
  std::vector<index_file::IndexEntry> parsed;
  bool whole_again = false;
  {
    dos::Stream topic;
    if (topic.open(tail.path.c_str(), "r") != 0) return;
    for (std::int32_t offset = static_cast<std::int32_t>(tail.change.offset);;) {
      std::int32_t next = parser_.parse_message(topic, offset, tail.layout);
      if (next == kNoMessage) break;
      if (parser_.record().line_count == 0) whole_again = true;
      parsed.push_back(entry_of_message(parser_, offset));
      if (next == kRunsToEnd) break;
      offset = next;
    }
  }
  std::vector<index_file::IndexEntry> sorted = parsed;
  std::stable_sort(sorted.begin(), sorted.end(), by_number);
  if (sorted.empty() || (tail.kept_entries > 0 && sorted.front().number < tail.kept_last)) {
    whole_again = true;
  }
  if (whole_again) {
    index_whole_again({tail.path, tail.index_path, {}, true, {}});
    return;
  }
  dos::Stream index;
  if (index.open(tail.index_path.c_str(), "r+b") != 0 ||
      !write_index_tail(index, tail.kept_entries, sorted)) {
    report_write_failure(tail.index_path.c_str());
    return;
  }
  changed_indexes_.insert(tail.index_path);
  if (state_ == nullptr) return;
  // Kept again when the new tail is in order after what stayed.
  for (std::size_t i = 0; i < parsed.size(); ++i) {
    bool after = i > 0 ? parsed[i].number > parsed[i - 1].number
                       : tail.kept_entries == 0 || parsed[i].number > tail.kept_last;
    if (!after) return;
  }
  TopicState now;
  if (!hash_tail(tail.path.c_str(), parsed.back().start, tail.change.new_length, &now.tail_hash)) {
    return;
  }
  MessageName no_name;
  GapReport gaps(nullptr, no_name, false);
  for (const Gap& gap : tail.kept_gaps) gaps.replay(gap);
  if (tail.kept_entries > 0) gaps.resume_after(tail.kept_last);
  for (const index_file::IndexEntry& e : parsed) gaps.take(e.number);
  now.layout = tail.layout;
  now.length = tail.change.new_length;
  now.entries = tail.kept_entries + static_cast<std::int64_t>(parsed.size());
  now.last = parsed.back();
  keep_gaps(gaps.gaps(), &now);
  state_->put(tail.path, now);
}

// A file rewritten whole is indexed again from scratch when anything
// moved; then what the state keeps of it is read from its index.
void MessageIndexer::index_whole_again(const WholeRewrite& whole) {
  char path[paths::kJoinedMax];
  std::snprintf(path, sizeof path, "%s", whole.path.c_str());
  if (whole.index_again) {
    dos::remove_file(whole.index_path.c_str());
    index_message_file(path, nullptr);
  }
  if (state_ == nullptr) return;
  dos::Stream index;
  dos::Stream topic;
  if (index.open(whole.index_path.c_str(), "rb") != 0 || topic.open(path, "r") != 0) return;
  int layout = parser_.detect_layout(topic);
  TopicState now;
  now.entries = index.length() / kEntryBytes;
  if (layout < 0 || now.entries < 2 || index.length() % kEntryBytes != 0) return;
  MessageName no_name;
  GapReport gaps(nullptr, no_name, false);
  index_file::IndexEntry before{};
  for (std::int64_t i = 0; i < now.entries; ++i) {
    if (index_file::read_entry(index, &now.last) != 0) return;
    // Kept only when file order is number order, each number once.
    if (i > 0 && (now.last.number <= before.number || now.last.start <= before.start)) return;
    gaps.take(now.last.number);
    before = now.last;
  }
  now.layout = layout;
  now.length = topic.length();
  if (!hash_tail(path, now.last.start, now.length, &now.tail_hash)) return;
  keep_gaps(gaps.gaps(), &now);
  state_->put(path, now);
  changed_indexes_.insert(whole.index_path);
}

// A tail that is not rewritten leaves the index as a check from scratch
// leaves it then: sorted, repeats and all.
void MessageIndexer::leave_sorted_tail(const TailRewrite& tail) {
  if (dos::path_exists(tail.change.backup.c_str())) dos::remove_file(tail.change.backup.c_str());
  dos::Stream index;
  if (index.open(tail.index_path.c_str(), "r+b") != 0 ||
      !write_index_tail(index, tail.kept_entries, tail.sorted_tail)) {
    report_write_failure(tail.index_path.c_str());
  }
}

// The state goes on the disk with the indexes it speaks of, then takes the
// old state's place. When that fails the old state stays: the indexes it
// spoke of have changed since, and their topics are checked from scratch.
void MessageIndexer::write_state() {
  if (state_ == nullptr || !state_->changed()) return;
  std::string work;
  if (state_->write_work_file(&work) != 0) return;
  std::vector<std::string> files;
  for (const std::string& index : changed_indexes_) {
    if (dos::path_exists(index.c_str())) files.push_back(index);
  }
  files.push_back(work);
  std::vector<std::pair<std::string, int>> failed;
  if (!sync_together(files, &failed)) {
    dos::remove_file(work.c_str());
    return;
  }
  state_->put_in_place();
  changed_indexes_.clear();
}
}  // namespace indexer
