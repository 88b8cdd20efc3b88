// The message index is the index file beside a message file (extension QVX). It is built from
// scratch or resumed, and sorted by message number in list mode. The consistency pass reports gaps
// and repeats and rewrites the message file in number order.
//
// An index file is a bare sequence of records of one kind: 132-byte message
// descriptors in direct mode, 34-byte index entries in list mode (see
// index_record.h).
//
// The indexer's work is in three files: message_index.cc builds and sorts
// an index and checks a file from scratch, message_index_check.cc holds the
// incremental check and its state, and message_index_rewrite.cc puts the
// rewrites in place under their journal.
#ifndef CORVANE_INDEXER_MESSAGE_INDEX_H
#define CORVANE_INDEXER_MESSAGE_INDEX_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "format/check_state.h"
#include "format/index_record.h"
#include "format/message_file.h"
#include "shared/check_journal.h"

namespace platform {
class Stream;
}
namespace format {
class TopicMap;
}

namespace indexer {

// Up to this many entries the sort pass sorts in memory and writes the index back once; a larger
// index is sorted by passes over the file.
constexpr std::size_t kInMemorySortLimit = 4'000'000;

// Says what an index holds and how it is made.
enum class IndexMode {
  kList,    // index entries, resumed, sorted by number; the consistency pass
  kDirect,  // message descriptors with their topic files, built from scratch
};

// This is called when the rewrite file is complete and on the disk, right before it takes the
// message file's place.
using RewriteHook = std::function<void(const char* rewrite_path, const char* message_path)>;

// Indexes message files for one run.
class MessageIndexer {
 public:
  // Direct mode takes the map that gives each message's topic its file, and no descriptor is
  // written without it. With `state`, the check of a topic file that only grew since its last check
  // reads only what it gained.
  MessageIndexer(IndexMode mode, format::TopicMap* topic_map, RewriteHook before_rewrite = {},
                 format::CheckState* state = nullptr);

  // Indexes a message file into its index file (the path is converted to upper case in place). With
  // a missing-message file (list mode) the file is checked for gaps and repeats. Unless it is in
  // order already, it is rewritten in number order and, when anything moved or was dropped, indexed
  // again: from scratch, or from what the state kept when the file only grew since. finish() puts
  // the rewrites in place. Failures are reported on standard output or standard error, and none
  // ends the program.
  void index_message_file(char* path, platform::Stream* missing);

  // Ends the run's checks: the rewrites are put on the disk together and then in the topic files'
  // places, the files rewritten are indexed again, and the state, when kept, is written. Failures
  // are reported as above.
  void finish();

  // Names the file (a DOS path) that keeps what the checks drop. Before rewrites that drop repeated
  // messages take their files' places, the "Duplicate" lines said of each file are appended to it
  // under its "Index:" line and put on the disk. A caller then knows what was dropped even when the
  // run is cut short after a rewrite took its place.
  void keep_repeats_in(std::string path) { repeats_path_ = std::move(path); }

  // The "Index:" line is printed only while this counts 0. It counts the index files opened since
  // the start or the last reset (a file indexed again after its rewrite is the second).
  int index_line_counter() const { return index_line_counter_; }
  void reset_index_line_counter() { index_line_counter_ = 0; }

  // Returns true once a write failed because the disk is full (after its error line). The driver
  // then starts no other file and ends the run with status 128.
  bool disk_full() const { return disk_full_; }

 private:
  // Describes a topic file rewritten whole, whose rewrite file takes its place.
  struct WholeRewrite {
    std::string path;
    std::string index_path;
    std::string rewrite_path;
    bool index_again = false;
    std::string repeat_lines;  // what the check said of the repeats it drops
    int layout = 0;
    std::int64_t length = 0;  // the rewrite's
    // The index of the rewrite follows from the sorted index it was copied by, unless only a parse
    // of it can tell: each number's last entry, one after another, and these lengths that changed
    // (by entry).
    bool entries_made = false;
    std::size_t entry_count = 0;
    std::vector<std::pair<std::size_t, std::int32_t>> changed_lengths;
  };
  // Describes a topic file rewritten in place from an offset on (see shared/check_journal.h).
  struct TailRewrite {
    std::string path;
    std::string index_path;
    shared::TailChange change;
    int layout = 0;
    // These are the last copy of each number, in number order, by place in sorted_tail.
    std::vector<std::uint32_t> copies;
    std::int32_t last_in_file = 0;       // the message whose text runs on to the end
    std::int64_t kept_entries = 0;       // index entries before the offset, which stay
    std::uint32_t kept_last = 0;         // the number of the last of them
    std::vector<format::Gap> kept_gaps;  // their gaps (when the state kept them)
    bool gaps_kept = false;
    // Holds the index from kept_entries on for when the rewrite fails: sorted, repeats and all, as
    // a check from scratch leaves it.
    std::vector<format::IndexEntry> sorted_tail;
    std::string repeat_lines;  // what the check said of the repeats it drops
    // The new tail's entries are made as it is written, unless only a parse of it can tell.
    bool entries_made = false;
    std::vector<format::IndexEntry> entries;
  };

  // This holds what building an index found (message_index.cc).
  struct BuiltIndex;
  // This holds what the incremental check of one file works with (message_index_check.cc).
  struct AppendedCheck;

  void report_write_failure(const char* path);
  int write_index_record(const format::IndexEntry& entry, platform::Stream& index);
  std::int32_t choose_start(platform::Stream& index, platform::Stream& message, int layout,
                            std::int64_t* entry_count);
  void say_index_line(char* path);

  // These build an index and check it from scratch (message_index.cc).
  void check_from_scratch(char* path, const char* index_path, platform::Stream& message,
                          platform::Stream* missing);
  bool open_for_building(char* path, const char* index_path, platform::Stream& message,
                         platform::Stream* missing, platform::Stream& index, BuiltIndex* built,
                         std::int32_t* offset);
  bool add_entries(platform::Stream& message, platform::Stream& index, const char* index_path,
                   std::int32_t offset, BuiltIndex& built);
  void scan_built_text(const char* path, platform::Stream& message, platform::Stream* missing,
                       BuiltIndex& built);
  bool sort_built_index(platform::Stream& index, const char* index_path, bool reopen,
                        BuiltIndex& built);
  void keep_in_order(char* path, const char* index_path, platform::Stream& index,
                     platform::Stream& message, platform::Stream& missing, const BuiltIndex& built);
  void start_whole_rewrite(char* path, const char* index_path, platform::Stream& index,
                           platform::Stream& message, platform::Stream& missing,
                           const BuiltIndex& built);

  // These make the incremental check and keep the state (message_index_check.cc).
  bool check_appended(char* path, const char* index_path, platform::Stream& message,
                      platform::Stream& missing);
  bool open_kept(const char* path, const char* index_path, platform::Stream& message,
                 AppendedCheck& check);
  bool parse_appended(platform::Stream& message, AppendedCheck& check);
  bool appended_text_holds(const char* path, AppendedCheck& check);
  void extend_in_order(char* path, const char* index_path, platform::Stream& missing,
                       AppendedCheck& check);
  bool plan_tail_rewrite(const char* path, const char* index_path, AppendedCheck& check,
                         TailRewrite& tail);
  void start_tail_rewrite(char* path, platform::Stream& missing, AppendedCheck& check,
                          TailRewrite& tail);
  void write_state();
  bool sync_together(const std::vector<std::string>& paths,
                     std::vector<std::pair<std::string, int>>* failed);

  // These put the rewrites in place under their journal (message_index_rewrite.cc).
  void put_rewrites_in_place();
  void sync_rewrite_files(std::vector<WholeRewrite>& wholes, std::vector<TailRewrite>& tails);
  void begin_tail_journal(shared::CheckJournal& journal, std::vector<TailRewrite>& tails);
  void replace_whole_files(std::vector<WholeRewrite>& wholes);
  std::vector<TailRewrite> write_tails(std::vector<TailRewrite>& tails);
  bool commit_tails(shared::CheckJournal& journal, std::vector<TailRewrite>& written);
  void give_back_tails(std::vector<TailRewrite>& back, const char* failed_path);
  bool back_up_old_tail(platform::Stream& raw, platform::Stream& backup, TailRewrite& tail);
  bool write_tail(TailRewrite& tail);
  void index_tail_again(const TailRewrite& tail);
  void index_whole_again(const WholeRewrite& whole);
  bool rewrite_index_of(const WholeRewrite& whole, std::vector<format::IndexEntry>* entries);
  bool write_rewrite_index(char* path, const WholeRewrite& whole,
                           const std::vector<format::IndexEntry>& entries);
  void leave_sorted_tail(const TailRewrite& tail);
  void keep_repeats(const std::vector<WholeRewrite>& wholes, const std::vector<TailRewrite>& tails);

  const IndexMode mode_;
  format::TopicMap* const topic_map_;
  const RewriteHook before_rewrite_;
  format::CheckState* const state_;
  format::MessageParser parser_;
  int index_line_counter_ = 0;
  bool disk_full_ = false;
  // These are the run's rewrites not yet in place, and the topic files they are for.
  std::vector<WholeRewrite> whole_rewrites_;
  std::vector<TailRewrite> tail_rewrites_;
  std::set<std::string> pending_files_;
  // These are the index files changed by the checks, which go on the disk before the state says so.
  std::set<std::string> changed_indexes_;
  std::string repeats_path_;
};

// Says what the sort pass did.
enum class SortResult { kInOrder, kResorted, kReadFailed, kWriteFailed };

// Sorts an index file of entries, open for reading and writing in binary, by message number;
// entries of equal numbers keep their order. Indexes of up to `in_memory_limit` entries are sorted
// in memory and written back once, and larger ones by bubble passes over the file; both give the
// same bytes. Returns kResorted when any entry was out of order. With `repeats`, it tells whether
// two entries have one number.
SortResult sort_index_file(platform::Stream& index, std::size_t in_memory_limit,
                           bool* repeats = nullptr);

// Finds where indexing resumes: the offset of the first separator line that a header line follows,
// after the separator line at `start` (the message indexed last in the file). Returns -1 when
// nothing follows.
long find_resume_offset(format::MessageParser& parser, platform::Stream& message, long start,
                        int layout);

}  // namespace indexer

#endif
