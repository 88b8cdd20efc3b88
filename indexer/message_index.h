// The message index: the index file beside a message file (extension QVX),
// built from scratch or resumed, sorted by message number in list mode, and
// the consistency pass that reports gaps and repeats and rewrites the
// message file in number order.
//
// An index file is a bare sequence of records of one kind: 132-byte message
// descriptors in direct mode, 34-byte index entries in list mode (see
// index_record.h).
#ifndef CORVANE_INDEXER_MESSAGE_INDEX_H
#define CORVANE_INDEXER_MESSAGE_INDEX_H

#include <cstddef>

#include "indexer/index_record.h"

namespace dos {
class Stream;
}
namespace topics {
class TopicMap;
}

namespace indexer {

// The shared name buffer: the topic file path in list mode, the text
// conference/topic that write_index_record maps in direct mode.
constexpr int kNameBufferSize = 100;

// Up to this many entries the sort pass sorts in memory and writes the
// index back once; a larger index is sorted by passes over the file.
constexpr std::size_t kInMemorySortLimit = 4'000'000;

// write_index_record's results.
constexpr int kRecordWritten = 0;
constexpr int kRecordWriteFailed = -1;
constexpr int kTopicRefused = -2;  // no topic file path of at most 64 characters

// Indexer state for the run: the direct-mode flag (set by the driver), the
// "Index" line counter (the "Index:" line is printed only while it is 0; the
// driver resets it before each file) and the shared name buffer.
extern bool direct_mode;
extern int index_line_counter;
extern char name_buffer[kNameBufferSize];

// Set when a write failed because the disk is full (after its error line);
// the driver then starts no other file and ends the run with status 128.
extern bool disk_full;

// Direct mode: the map that gives each message's topic its file (set by the
// driver for the run; no descriptor is written without it).
extern topics::TopicMap* topic_map;

// Writes one record at the end of the index. In direct mode it is the
// shared message record as a descriptor, with the topic file path of its
// conference and topic filled in (the entry is not used); a message whose
// topic file path does not fit gives kTopicRefused after an error line
// naming the topic, and nothing is written. Otherwise it is the entry.
// kRecordWritten, or kRecordWriteFailed.
int write_index_record(const index_file::IndexEntry& entry, dos::Stream& index);

// Indexes a message file into its index file (path converted to upper case
// in place). `sort` is set in list mode. With a missing-message file the
// index is built from scratch, checked for gaps and repeats, the message
// file rewritten in number order and, when anything moved or was dropped,
// indexed again. Failures are reported on standard output or standard
// error; none ends the program.
void index_message_file(char* path, int sort, dos::Stream* missing);

// Result of the sort pass.
enum class SortResult { kInOrder, kResorted, kReadFailed, kWriteFailed };

// Sorts an index file of entries, open for reading and writing in binary,
// by message number; entries of equal numbers keep their order. Indexes of
// up to `in_memory_limit` entries are sorted in memory and written back
// once, larger ones by bubble passes over the file; both give the same
// bytes. kResorted when any entry was out of order.
SortResult sort_index_file(dos::Stream& index, std::size_t in_memory_limit);

// Resumption: the offset of the first separator line that a header line
// follows, after the separator line at `start` (the message indexed last in
// the file). -1 when nothing follows.
long find_resume_offset(dos::Stream& message, long start, int layout);

// For tests: called when the rewrite file is complete and on the disk,
// right before it takes the message file's place.
using RewriteHook = void (*)(const char* rewrite_path, const char* message_path);
void set_rewrite_hook_for_test(RewriteHook hook);

}  // namespace indexer

#endif
