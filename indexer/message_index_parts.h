// This header holds what the three files of the message index share: the
// sizes of an index's records, the steps that read and write runs of index entries,
// and the copying of messages into a rewrite, which makes the rewrite's index as it goes. Only
// message_index.cc (building and sorting an index), message_index_check.cc (the incremental check
// and its state) and message_index_rewrite.cc (the rewrites and their journal) include it.
#ifndef CORVANE_INDEXER_MESSAGE_INDEX_PARTS_H
#define CORVANE_INDEXER_MESSAGE_INDEX_PARTS_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "format/check_state.h"
#include "format/index_record.h"
#include "format/message_file.h"
#include "indexer/gap_report.h"

namespace platform {
class Stream;
}

namespace indexer {

inline constexpr std::int64_t kEntryBytes = static_cast<std::int64_t>(format::kEntrySize);
// An index is read backwards this many entries at a time.
inline constexpr std::int64_t kEntriesPerRead = 2048;
// An old tail is copied to its backup in blocks of this many bytes.
inline constexpr std::size_t kCopyBlock = 1 << 16;

// Returns the index entry of the message the parser read last, which
// starts at `start`.
format::IndexEntry entry_of_message(const format::MessageParser& parser, std::int32_t start);

// Copies the lines from the message file's position to its end. It returns
// false when a write failed.
bool copy_rest(format::MessageParser& parser, platform::Stream& message, platform::Stream& rewrite);

// Describes a message as it was copied into a rewrite: its entry there, and what tells whether a
// parse of the rewrite would give that entry.
struct CopiedMessage {
  format::IndexEntry entry{};
  bool ends_in_line_feed = true;
  bool ends_in_separator = false;
  bool header_ended = false;         // a rule line ends its header part
  std::int64_t last_line_start = 0;  // where its last line starts in the rewrite
  std::int32_t old_length = 0;       // its length where it was copied from
};

// Copies the lines of the indexed message `old` from the message file's position to the rewrite
// file's, and makes its entry in the rewrite. It returns false when a write failed.
bool copy_message(format::MessageParser& parser, platform::Stream& message,
                  platform::Stream& rewrite, const format::IndexEntry& old, int layout,
                  CopiedMessage* copied);

// Tells how the index of a whole rewrite differs from the sorted index it was copied by: the
// number of its entries, and the lengths that changed, by entry.
struct MadeLengths {
  bool made = false;
  std::size_t count = 0;
  std::vector<std::pair<std::size_t, std::int32_t>> lengths;
};

// Makes the index of a rewrite from its messages in the order they were copied; `rest_copied` tells
// whether text follows the last of them. A message that ends in a separator line with nothing after
// it ends before that line. It returns false when only a parse of the rewrite can tell: a message
// that ends without a line end runs on into what follows it (or, last, may end before a CR), text
// kept after the last message may or may not end it, and a last message whose header part has not
// ended is no message.
bool rewrite_entries(const std::vector<CopiedMessage>& copied, bool rest_copied,
                     std::vector<format::IndexEntry>* entries);

// Tells whether two entries are the same, which they are when their encoded bytes are.
bool same_entry(const format::IndexEntry& a, const format::IndexEntry& b);

// Orders entries for the sort, by message number alone.
bool by_number(const format::IndexEntry& a, const format::IndexEntry& b);

// Reads `count` entries from entry `first` on.
bool read_entries(platform::Stream& index, std::int64_t first, std::int64_t count,
                  std::vector<format::IndexEntry>* entries);

// Takes the index's entries from the first up to `count` into the report.
bool report_entries(platform::Stream& index, std::int64_t count, GapReport& report);

// Cuts the index after `kept` entries and writes `entries` from `from` on
// after them.
bool write_index_tail(platform::Stream& index, std::int64_t kept,
                      const std::vector<format::IndexEntry>& entries, std::size_t from = 0);

// Returns the one spelling of a file, so that two names of one topic file
// are seen as one.
std::string file_key(const char* path);

// Keeps a topic's gaps in its state, but only while they are few.
void keep_gaps(const std::vector<format::Gap>& gaps, format::TopicState* state);

// Hashes a topic file's bytes from `from` to `length`. It returns false
// when a text-mode copy of them would not give them back.
bool hash_tail(const char* path, std::int64_t from, std::int64_t length, std::uint64_t* hash);

}  // namespace indexer

#endif
