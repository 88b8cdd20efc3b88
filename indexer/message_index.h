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
#include <cstdint>
#include <functional>

#include "indexer/index_record.h"
#include "indexer/message_file.h"

namespace dos {
class Stream;
}
namespace topics {
class TopicMap;
}

namespace indexer {

// Up to this many entries the sort pass sorts in memory and writes the
// index back once; a larger index is sorted by passes over the file.
constexpr std::size_t kInMemorySortLimit = 4'000'000;

// What an index holds and how it is made.
enum class IndexMode {
  kList,    // index entries, resumed, sorted by number; the consistency pass
  kDirect,  // message descriptors with their topic files, built from scratch
};

// Called when the rewrite file is complete and on the disk, right before it
// takes the message file's place.
using RewriteHook = std::function<void(const char* rewrite_path, const char* message_path)>;

// Indexes message files for one run.
class MessageIndexer {
 public:
  // Direct mode takes the map that gives each message's topic its file: no
  // descriptor is written without it.
  MessageIndexer(IndexMode mode, topics::TopicMap* topic_map, RewriteHook before_rewrite = {});

  // Indexes a message file into its index file (path converted to upper
  // case in place). With a missing-message file (list mode) the index is
  // built from scratch, checked for gaps and repeats, the message file
  // rewritten in number order and, when anything moved or was dropped,
  // indexed again. Failures are reported on standard output or standard
  // error; none ends the program.
  void index_message_file(char* path, dos::Stream* missing);

  // The "Index:" line is printed only while this counts 0: it counts the
  // index files opened since the start or the last reset (a file indexed
  // again after its rewrite is the second).
  int index_line_counter() const { return index_line_counter_; }
  void reset_index_line_counter() { index_line_counter_ = 0; }

  // Set when a write failed because the disk is full (after its error
  // line); the driver then starts no other file and ends the run with
  // status 128.
  bool disk_full() const { return disk_full_; }

 private:
  void report_write_failure(const char* path);
  int write_index_record(const index_file::IndexEntry& entry, dos::Stream& index);
  std::int32_t choose_start(dos::Stream& index, dos::Stream& message, int layout,
                            std::int64_t* entry_count);
  bool commit_rewrite(dos::Stream& rewrite, const char* rewrite_path, const char* message_path,
                      bool written);

  const IndexMode mode_;
  topics::TopicMap* const topic_map_;
  const RewriteHook before_rewrite_;
  MessageParser parser_;
  int index_line_counter_ = 0;
  bool disk_full_ = false;
};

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
long find_resume_offset(MessageParser& parser, dos::Stream& message, long start, int layout);

}  // namespace indexer

#endif
