#include "indexer/message_index.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

#include "indexer/message_file.h"
#include "platform/dos.h"
#include "shared/paths.h"
#include "shared/text_utils.h"
#include "shared/tool_frame.h"
#include "shared/topic_map.h"

namespace indexer {
namespace {

constexpr char kIndexLineFormat[] = "Index: %s\n";
constexpr char kJoinFormat[] = "Join %s/%s\n";
constexpr char kFileFormat[] = "File %lu\n";
constexpr char kMissingFormat[] = "Missing %lu\n";
constexpr char kDuplicateFormat[] = "Duplicate[%u]: %lu\n";
constexpr char kTopicRefusedFormat[] = "ERROR: Topic file path too long: %s.\n";
constexpr char kNoFreeNameFormat[] = "ERROR: No free topic file name for: %s.\n";
constexpr char kPathTooLongFormat[] = "ERROR: Path too long: %s.\n";
constexpr char kGapTooLongFormat[] = "ERROR: Too many missing to list: %lu to %lu.\n";
// The longest gap whose numbers are listed one by one.
constexpr std::uint32_t kGapListMax = 10000;
constexpr char kTooManyLinesFormat[] =
    "ERROR: Message too long for its index, not indexed: %s/%s #%lu.\n";

// write_index_record's results.
constexpr int kRecordWritten = 0;
constexpr int kRecordWriteFailed = -1;
constexpr int kTopicRefused = -2;  // no topic file path of at most 64 characters

// The text conference/topic of a refused topic.
constexpr int kNameBufferSize = 100;

// Index files of at most two entries are not resumed.
constexpr std::int64_t kShortIndexBytes = 2 * static_cast<std::int64_t>(index_file::kEntrySize);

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

struct MessageName {
  char conference[index_file::kNameField] = {};
  char topic[index_file::kNameField] = {};
};

struct PassResult {
  bool resorted = false;
  unsigned duplicates = 0;
};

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

// Walks the sorted index: gaps are reported, and each number is copied once
// into the rewrite file when it is open (the last copy of a repeated number
// stays). Text that no entry covers stays at the end, and the rewrite is
// cut after what was written. False when writing the rewrite failed; the
// gaps are still reported then.
bool check_and_copy(MessageParser& parser, dos::Stream& index, dos::Stream& message,
                    dos::Stream* rewrite, dos::Stream& missing, const MessageName& name,
                    PassResult* result) {
  std::uint32_t expected = 0;
  std::uint32_t last_number = 0;
  bool copied_any = false;
  bool join_printed = false;
  bool copy_failed = false;
  int copy_error = 0;
  std::int64_t copy_start = 0;
  std::int32_t last_start = -1;
  std::int64_t covered_end = -1;

  index.rewind();
  index_file::IndexEntry entry;
  while (index_file::read_entry(index, &entry) == 0) {
    if (entry.number != expected) {
      if (expected == 0) {
        expected = entry.number;
      } else if (entry.number > expected && entry.number - expected > kGapListMax) {
        // A number so far ahead comes from a garbled header, not from
        // messages to fetch: listing each would fill the disk.
        std::printf(kGapTooLongFormat, static_cast<unsigned long>(expected),
                    static_cast<unsigned long>(entry.number - 1));
      } else {
        while (expected < entry.number) {
          if (!join_printed) {
            missing.printf(kJoinFormat, name.conference, name.topic);
            std::printf(kJoinFormat, name.conference, name.topic);
            join_printed = true;
          }
          missing.printf(kFileFormat, static_cast<unsigned long>(expected));
          std::printf(kMissingFormat, static_cast<unsigned long>(expected));
          ++expected;
        }
      }
    }
    expected = entry.number + 1;

    if (rewrite != nullptr) {
      // A first message numbered 0 repeats nothing.
      bool repeat = copied_any && entry.number == last_number;
      if (!copy_failed && !copy_entry(parser, entry, repeat, message, *rewrite, &copy_start)) {
        copy_failed = true;
        copy_error = errno;
      }
      if (!copy_failed && entry.start >= last_start) {
        last_start = entry.start;
        covered_end = message.tell();
      }
      copied_any = true;
      if (repeat) {
        ++result->duplicates;
        std::printf(kDuplicateFormat, result->duplicates, static_cast<unsigned long>(entry.number));
      }
    }
    last_number = entry.number;
  }

  if (rewrite == nullptr) return true;
  if (copy_failed) {
    errno = copy_error;
    return false;
  }
  // An incomplete last message was never indexed; its text is kept.
  if (covered_end >= 0 && message.seek(covered_end, SEEK_SET) == 0) {
    while (parser.read_line(message) != nullptr) {
      std::size_t length = static_cast<std::size_t>(parser.line_length());
      if (rewrite->write(parser.line(), length) != length) return false;
    }
  }
  if (rewrite->flush() != 0) return false;
  // A repeat that replaced a longer copy at the end leaves old lines behind.
  return rewrite->truncate(rewrite->tell()) == 0;
}

}  // namespace

MessageIndexer::MessageIndexer(IndexMode mode, topics::TopicMap* topic_map,
                               RewriteHook before_rewrite)
    : mode_(mode), topic_map_(topic_map), before_rewrite_(std::move(before_rewrite)) {}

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
  char name[kNameBufferSize];
  std::snprintf(name, sizeof name, "%s/%s", descriptor.conference, descriptor.topic);
  std::string topic_file;
  topics::Refusal why = topics::Refusal::kNoPath;
  if (topic_map_ != nullptr) {
    topic_file = topic_map_->path_for(descriptor.conference, descriptor.topic, &why);
  }
  // A cut path would name another topic's file.
  if (topic_file.empty() || topic_file.size() >= index_file::kTopicPathField) {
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

// Puts the complete rewrite file in the message file's place in one step:
// at no moment is the message file missing. False after an error line.
bool MessageIndexer::commit_rewrite(dos::Stream& rewrite, const char* rewrite_path,
                                    const char* message_path, bool written) {
  if (!written || rewrite.sync() != 0) {
    report_write_failure(rewrite_path);
    rewrite.close();
    dos::remove_file(rewrite_path);
    return false;
  }
  if (rewrite.close() != 0) {
    report_write_failure(rewrite_path);
    dos::remove_file(rewrite_path);
    return false;
  }
  if (before_rewrite_) before_rewrite_(rewrite_path, message_path);
  if (dos::replace_file(rewrite_path, message_path) != 0) {
    report_write_failure(message_path);
    dos::remove_file(rewrite_path);
    return false;
  }
  return true;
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

SortResult sort_index_file(dos::Stream& index, std::size_t in_memory_limit) {
  const std::int64_t size = static_cast<std::int64_t>(index_file::kEntrySize);
  std::int64_t count = index.length() / size;
  auto by_number = [](const index_file::IndexEntry& a, const index_file::IndexEntry& b) {
    return a.number < b.number;
  };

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
    if (std::is_sorted(entries.get(), end, by_number)) return SortResult::kInOrder;
    std::stable_sort(entries.get(), end, by_number);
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
    index.rewind();
    std::int64_t slot = 0;
    index_file::IndexEntry a;
    index_file::IndexEntry b;
    if (index_file::read_entry(index, &a) != 0) return SortResult::kReadFailed;
    while (index_file::read_entry(index, &b) == 0) {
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
  return resorted ? SortResult::kResorted : SortResult::kInOrder;
}

void MessageIndexer::index_message_file(char* path, dos::Stream* missing) {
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
  // Built from scratch: a new file, never one through a link in its place.
  bool from_scratch = mode_ == IndexMode::kDirect || missing != nullptr;
  dos::Stream index;
  if (index.open(index_path, from_scratch ? "w+bx" : "a+b") != 0) {
    std::perror(index_path);
    return;
  }
  if (index_line_counter_ == 0) {
    text::upper_case(path);
    std::printf(kIndexLineFormat, path);
  }
  ++index_line_counter_;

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
    if (written == kRecordWritten) ++entry_count;
    if (next == kRunsToEnd) break;
    offset = next;
  }
  if (index.flush() != 0) {
    report_write_failure(index_path);
    return;
  }
  if (text::text_after_end_mark(path)) {
    std::printf(frame::kTextAfterEndMarkText, path);
    left_out = true;
  }

  PassResult pass;
  // List mode sorts; direct mode keeps the file's order.
  if (mode_ == IndexMode::kList && entry_count >= 2) {
    index.close();
    if (index.open(index_path, "r+b") != 0) {
      std::perror(index_path);
      return;
    }
    switch (sort_index_file(index, kInMemorySortLimit)) {
      case SortResult::kInOrder:
        break;
      case SortResult::kResorted:
        pass.resorted = true;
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
  char rewrite_path[paths::kJoinedMax] = {};
  dos::Stream rewrite;
  if (const char* qvt =
          paths::replace_path_parts(path, nullptr, nullptr, paths::kRewriteExtension)) {
    std::snprintf(rewrite_path, sizeof rewrite_path, "%s", qvt);
    rewrite.open(rewrite_path, "wx");
  } else {
    std::printf(kPathTooLongFormat, path);
  }
  bool written = check_and_copy(parser_, index, message, rewrite.is_open() ? &rewrite : nullptr,
                                *missing, last_name, &pass);
  int write_error = errno;
  // Lines that ended in a bare LF are CR LF in the rewrite: the offsets in
  // the index would no longer hold.
  bool length_changed = rewrite.is_open() && rewrite.tell() != message.length();
  message.close();
  index.close();
  if (!rewrite.is_open()) return;
  errno = write_error;
  if (!commit_rewrite(rewrite, rewrite_path, path, written)) return;

  if (pass.resorted || pass.duplicates != 0 || length_changed) {
    dos::remove_file(index_path);
    index_message_file(path, nullptr);
  }
}

}  // namespace indexer
