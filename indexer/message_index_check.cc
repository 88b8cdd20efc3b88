// This file holds the incremental check and its state. A topic file that
// the state kept and that has only grown since is checked from what it
// gained, its new
// entries merged into the sorted index; a file whose new messages are out
// of order is planned for a rewrite of its tail from the first message
// that moves. The state goes on the disk with the indexes it speaks of.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "format/message_file.h"
#include "indexer/gap_report.h"
#include "indexer/message_index.h"
#include "indexer/message_index_parts.h"
#include "platform/dos.h"
#include "shared/paths.h"
#include "shared/text_utils.h"

namespace indexer {

// This holds what the incremental check of one topic file works with.
struct MessageIndexer::AppendedCheck {
  format::TopicState kept;  // what the state kept of the file
  std::int64_t length = 0;  // the file's length now
  platform::Stream index;
  platform::Stream raw;  // the file's bytes, read in binary
  // These are the last message the state kept, parsed again, and those appended.
  std::vector<format::IndexEntry> added;
  MessageName name;  // the topic of the last message parsed
  shared::TextScan scan;
  // These are the bytes the state hashed, and those from the last message on now.
  shared::HashedRange ranges[2];
};

// Checks a topic file kept in the state that has only grown since: the
// last message it had is parsed again, with what was appended after
// it; the new entries are merged into the sorted index and the report is
// made from what was kept and the new entries. A file that is still in
// order is not rewritten; else it is rewritten from its first message that
// moves. It returns false, before anything is said or changed, when the
// file or its index is not as the state left them (or holds what a check
// from scratch names): the caller then checks from scratch.
bool MessageIndexer::check_appended(char* path, const char* index_path, platform::Stream& message,
                                    platform::Stream& missing) {
  AppendedCheck check;
  if (!open_kept(path, index_path, message, check) || !parse_appended(message, check) ||
      !appended_text_holds(path, check)) {
    return false;
  }
  bool in_order = !check.scan.bare_line_feed && !check.scan.end_mark;
  for (std::size_t i = 1; in_order && i < check.added.size(); ++i) {
    in_order = check.added[i].number > check.added[i - 1].number;
  }
  if (in_order) {
    extend_in_order(path, index_path, missing, check);
    return true;
  }
  TailRewrite tail;
  if (!plan_tail_rewrite(path, index_path, check, tail)) return false;
  start_tail_rewrite(path, missing, check, tail);
  return true;
}

// Finds the file in the state and opens its index. It returns false when
// the file is shorter than the state says, or its index is not the one the
// check left.
bool MessageIndexer::open_kept(const char* path, const char* index_path, platform::Stream& message,
                               AppendedCheck& check) {
  const format::TopicState* found = state_->find(path);
  if (found == nullptr) return false;
  check.kept = *found;
  check.length = message.length();
  const format::TopicState& kept = check.kept;
  if (kept.entries < 2 || check.length < kept.length) return false;
  format::IndexEntry last;
  return check.index.open(index_path, "r+b") == 0 &&
         check.index.length() == kept.entries * kEntryBytes &&
         check.index.seek((kept.entries - 1) * kEntryBytes, SEEK_SET) == 0 &&
         format::read_entry(check.index, &last) == 0 && same_entry(last, kept.last);
}

// Parses the last kept message again, for what was appended may belong to
// it, and every message after it. It returns false when a message is too
// long for its record, or when the first parsed is not the one kept.
bool MessageIndexer::parse_appended(platform::Stream& message, AppendedCheck& check) {
  const format::TopicState& kept = check.kept;
  for (std::int32_t offset = kept.last.start;;) {
    std::int32_t next = parser_.parse_message(message, offset, kept.layout);
    if (next == format::kNoMessage) break;
    const format::MessageRecord& record = parser_.record();
    if (record.line_count == 0) return false;
    std::memcpy(check.name.conference, record.conference, sizeof check.name.conference);
    std::memcpy(check.name.topic, record.topic, sizeof check.name.topic);
    check.added.push_back(entry_of_message(parser_, offset));
    if (next == format::kRunsToEnd) break;
    offset = next;
  }
  return !check.added.empty() && check.added.front().start == kept.last.start &&
         check.added.front().number == kept.last.number;
}

// Reads the bytes from the last kept message on. It returns false when the
// bytes the state hashed have changed or text follows an end-of-file mark.
// Only the new bytes can hold a mark, for the old ones had none.
bool MessageIndexer::appended_text_holds(const char* path, AppendedCheck& check) {
  const format::TopicState& kept = check.kept;
  check.ranges[0] = {kept.last.start, kept.length};
  check.ranges[1] = {check.added.back().start, check.length};
  return check.raw.open(path, "rb") == 0 &&
         shared::scan_text(check.raw, kept.last.start, &check.scan, check.ranges) &&
         check.ranges[0].hash == kept.tail_hash && !check.scan.text_after_mark;
}

// New messages in order after the old ones have their entries appended to the index, the report
// goes on from what was kept, and the state keeps the file as it is now.
void MessageIndexer::extend_in_order(char* path, const char* index_path, platform::Stream& missing,
                                     AppendedCheck& check) {
  const format::TopicState& kept = check.kept;
  const std::vector<format::IndexEntry>& added = check.added;
  say_index_line(path);
  const bool last_same = same_entry(added.front(), kept.last);
  const std::int64_t stay = last_same ? kept.entries : kept.entries - 1;
  const std::size_t first_new = last_same ? 1 : 0;
  if (first_new < added.size()) {
    if (!write_index_tail(check.index, stay, added, first_new)) {
      report_write_failure(index_path);
      return;
    }
    changed_indexes_.insert(index_path);
  }
  GapReport report(&missing, check.name, false);
  if (kept.gaps_kept) {
    for (const format::Gap& gap : kept.gaps) report.replay(gap);
    report.resume_after(kept.last.number);
    for (std::size_t i = 1; i < added.size(); ++i) report.take(added[i].number);
  } else {
    report_entries(check.index, kept.entries - 1, report);
    for (const format::IndexEntry& e : added) report.take(e.number);
  }
  format::TopicState now;
  now.layout = kept.layout;
  now.length = check.length;
  now.entries = stay + static_cast<std::int64_t>(added.size() - first_new);
  now.last = added.back();
  now.tail_hash = check.ranges[1].hash;
  keep_gaps(report.gaps(), &now);
  state_->put(path, now);
}

// Plans the rewrite of a tail out of order. The old entries from the first
// that sorts at or after the least new number move; the ones before it
// stay, and so does the text they cover. It returns false when the index
// cannot be read.
bool MessageIndexer::plan_tail_rewrite(const char* path, const char* index_path,
                                       AppendedCheck& check, TailRewrite& tail) {
  const format::TopicState& kept = check.kept;
  const std::vector<format::IndexEntry>& added = check.added;
  std::uint32_t least = std::min_element(added.begin(), added.end(), by_number)->number;
  std::vector<format::IndexEntry> moved;
  std::int64_t stay = 0;
  bool has_before = false;
  format::IndexEntry before{};
  std::vector<format::IndexEntry> chunk;
  for (std::int64_t end = kept.entries - 1; end > 0 && !has_before;) {
    std::int64_t first = std::max<std::int64_t>(0, end - kEntriesPerRead);
    if (!read_entries(check.index, first, end - first, &chunk)) return false;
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
  std::vector<format::IndexEntry> sorted_added = added;
  std::stable_sort(sorted_added.begin(), sorted_added.end(), by_number);
  tail.path = path;
  tail.index_path = index_path;
  tail.layout = kept.layout;
  tail.kept_entries = stay;
  tail.kept_last = has_before ? before.number : 0;
  tail.last_in_file = added.back().start;
  tail.change.path = path;
  tail.change.offset = moved.empty() ? kept.last.start : moved.front().start;
  tail.change.length = check.length;
  std::merge(moved.begin(), moved.end(), sorted_added.begin(), sorted_added.end(),
             std::back_inserter(tail.sorted_tail), by_number);
  return true;
}

// Makes the report of a tail to be rewritten and backs its old text up.
// The rewrite itself waits for the end of the run; a tail that cannot be
// backed up leaves the index as a check from scratch leaves it.
void MessageIndexer::start_tail_rewrite(char* path, platform::Stream& missing, AppendedCheck& check,
                                        TailRewrite& tail) {
  const format::TopicState& kept = check.kept;
  // Entries stay before the offset only when one sorts before the new ones.
  const bool has_before = tail.kept_entries > 0;
  say_index_line(path);
  platform::Stream backup;
  if (const char* formed =
          shared::replace_path_parts(path, nullptr, nullptr, shared::kTailExtension)) {
    tail.change.backup = formed;
    backup.open(formed, "wbx");
  }
  GapReport report(&missing, check.name, backup.is_open());
  if (kept.gaps_kept) {
    for (const format::Gap& gap : kept.gaps) {
      if (has_before && gap.to <= tail.kept_last) report.replay(gap);
    }
  } else {
    report_entries(check.index, tail.kept_entries, report);
  }
  if (has_before) report.resume_after(tail.kept_last);
  tail.kept_gaps = report.gaps();
  for (const format::IndexEntry& e : tail.sorted_tail) report.take(e.number);
  check.index.close();
  if (!backup.is_open()) {
    leave_sorted_tail(tail);
    return;
  }
  if (!back_up_old_tail(check.raw, backup, tail)) return;
  for (std::size_t i = 0; i < tail.sorted_tail.size(); ++i) {
    const format::IndexEntry& e = tail.sorted_tail[i];
    bool last_copy = i + 1 == tail.sorted_tail.size() || tail.sorted_tail[i + 1].number != e.number;
    if (last_copy) tail.copies.push_back(static_cast<std::uint32_t>(i));
  }
  tail.repeat_lines = report.repeat_lines();
  pending_files_.insert(file_key(path));
  tail_rewrites_.push_back(std::move(tail));
}

// Puts files on the disk together: writeback is started for all, then each
// is waited for (a sync of the whole file system would wait for whatever else is
// being written there too). When that fails they are synced one at a time,
// to know which failed (with its errno).
bool MessageIndexer::sync_together(const std::vector<std::string>& paths,
                                   std::vector<std::pair<std::string, int>>* failed) {
  if (paths.empty() || platform::sync_files(paths) == 0) return true;
  for (const std::string& path : paths) {
    platform::Stream file;
    if (file.open(path.c_str(), "rb") != 0 || file.sync() != 0) failed->push_back({path, errno});
  }
  return failed->empty();
}

// Writes the state: it goes on the disk with the indexes it speaks of, then
// takes the old state's place. When that fails the old state stays: the indexes it
// spoke of have changed since, and their topics are checked from scratch.
void MessageIndexer::write_state() {
  if (state_ == nullptr || !state_->changed()) return;
  std::string work;
  if (state_->write_work_file(&work) != 0) return;
  std::vector<std::string> files;
  for (const std::string& index : changed_indexes_) {
    if (platform::path_exists(index.c_str())) files.push_back(index);
  }
  files.push_back(work);
  std::vector<std::pair<std::string, int>> failed;
  if (!sync_together(files, &failed)) {
    platform::remove_file(work.c_str());
    return;
  }
  state_->put_in_place();
  changed_indexes_.clear();
}

}  // namespace indexer
