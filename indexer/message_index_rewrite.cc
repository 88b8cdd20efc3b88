// This file puts the rewrites in place under their journal. At the end of
// a run (or before a topic file met again is checked) every rewrite goes on
// the disk, the journal
// names the tails to be written in place, the whole rewrites take their
// files' places, the new tails are written over the old ones and
// committed, and each file rewritten gets its new index. The entries of
// that index are made while the messages are copied, so the rewrite is not
// parsed again unless only a parse can tell them. What the rewrites drop is
// kept in the repeats file first.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "format/message_file.h"
#include "indexer/gap_report.h"
#include "indexer/message_index.h"
#include "indexer/message_index_parts.h"
#include "platform/dos.h"
#include "shared/check_journal.h"
#include "shared/paths.h"
#include "shared/text_utils.h"

namespace indexer {

void MessageIndexer::finish() {
  put_rewrites_in_place();
  write_state();
}

// Puts the run's rewrites in the topic files' places. Every rewrite file
// and every old tail goes on the disk; the journal names the tails; the whole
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
  // A file indexed again in a later topic's turn says no "Index:" line.
  const int counter = index_line_counter_;
  index_line_counter_ = std::max(counter, 1);

  std::vector<std::string> backups;
  for (const TailRewrite& t : tails) backups.push_back(t.change.backup);
  sync_rewrite_files(wholes, tails);
  keep_repeats(wholes, tails);
  shared::CheckJournal journal;
  begin_tail_journal(journal, tails);
  replace_whole_files(wholes);
  std::vector<TailRewrite> written = write_tails(tails);
  bool cut = commit_tails(journal, written);
  for (const WholeRewrite& w : wholes) index_whole_again(w);
  for (const TailRewrite& t : written) index_tail_again(t);
  for (const std::string& backup : backups) {
    if (platform::path_exists(backup.c_str())) platform::remove_file(backup.c_str());
  }
  // A file not cut to its length is cut by the next run's recovery.
  if (cut) journal.end();
  if (counter == 0) index_line_counter_ = 0;
}

// Puts every rewrite file and every old tail on the disk together. A
// rewrite that did not go on the disk is named and dropped: a whole one is
// removed, and a tail leaves its index sorted.
void MessageIndexer::sync_rewrite_files(std::vector<WholeRewrite>& wholes,
                                        std::vector<TailRewrite>& tails) {
  std::vector<std::string> work;
  for (const WholeRewrite& w : wholes) work.push_back(w.rewrite_path);
  for (const TailRewrite& t : tails) work.push_back(t.change.backup);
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
    platform::remove_file(w.rewrite_path.c_str());
    return true;
  });
  std::erase_if(tails, [&](const TailRewrite& t) {
    if (!failed_to_sync(t.change.backup)) return false;
    report_write_failure(t.change.backup.c_str());
    leave_sorted_tail(t);
    return true;
  });
}

// Names the tails in the journal before any is written. When the journal
// cannot be begun no tail is rewritten: each leaves its index sorted.
void MessageIndexer::begin_tail_journal(shared::CheckJournal& journal,
                                        std::vector<TailRewrite>& tails) {
  std::vector<shared::TailChange> changes;
  for (const TailRewrite& t : tails) changes.push_back(t.change);
  if (!tails.empty() && journal.begin(state_->home().c_str(), changes) != 0) {
    report_write_failure(shared::check_journal_path(state_->home().c_str()).c_str());
    for (const TailRewrite& t : tails) leave_sorted_tail(t);
    tails.clear();
  }
}

// Each whole rewrite takes its file's place. One that cannot is named,
// removed and dropped.
void MessageIndexer::replace_whole_files(std::vector<WholeRewrite>& wholes) {
  std::erase_if(wholes, [&](const WholeRewrite& w) {
    if (before_rewrite_) before_rewrite_(w.rewrite_path.c_str(), w.path.c_str());
    if (platform::replace_file(w.rewrite_path.c_str(), w.path.c_str()) == 0) return false;
    report_write_failure(w.path.c_str());
    platform::remove_file(w.rewrite_path.c_str());
    return true;
  });
}

// A tail that cannot be written, synced or committed gets its old one back
// at once; the failure is said once.
void MessageIndexer::give_back_tails(std::vector<TailRewrite>& back, const char* failed_path) {
  int error = errno;
  for (const TailRewrite& t : back) {
    shared::restore_tail(t.change);
    leave_sorted_tail(t);
  }
  errno = error;
  report_write_failure(failed_path);
  back.clear();
}

// Writes each new tail over its old one. It returns the tails written; the
// others have their old ones back.
std::vector<MessageIndexer::TailRewrite> MessageIndexer::write_tails(
    std::vector<TailRewrite>& tails) {
  std::vector<TailRewrite> written;
  for (TailRewrite& t : tails) {
    std::vector<TailRewrite> one;
    if (write_tail(t)) {
      written.push_back(std::move(t));
    } else {
      one.push_back(std::move(t));
      give_back_tails(one, one.front().path.c_str());
    }
  }
  return written;
}

// Puts the written tails on the disk and commits them in the journal, then
// cuts each file to its new length. When the sync or the commit fails every
// tail gets its old one back. It returns false when a file could not be
// cut.
bool MessageIndexer::commit_tails(shared::CheckJournal& journal,
                                  std::vector<TailRewrite>& written) {
  if (written.empty()) return true;
  std::vector<std::string> topics;
  std::vector<shared::TailChange> changes;
  for (const TailRewrite& t : written) {
    topics.push_back(t.path);
    changes.push_back(t.change);
  }
  std::vector<std::pair<std::string, int>> failed;
  if (!sync_together(topics, &failed)) {
    std::string path = failed.front().first;
    errno = failed.front().second;
    give_back_tails(written, path.c_str());
  } else if (journal.commit(changes) != 0) {
    give_back_tails(written, shared::check_journal_path(state_->home().c_str()).c_str());
  }
  bool cut = true;
  for (const TailRewrite& t : written) {
    platform::Stream topic;
    if (topic.open(t.path.c_str(), "r+b") != 0 || topic.truncate(t.change.new_length) != 0 ||
        topic.close() != 0) {
      report_write_failure(t.path.c_str());
      cut = false;
    }
  }
  return cut;
}

// Copies the old tail byte for byte, from the offset where the new tail starts, to its backup. It
// returns false when the backup is not whole; the backup is then removed and named, and the index
// is left sorted.
bool MessageIndexer::back_up_old_tail(platform::Stream& raw, platform::Stream& backup,
                                      TailRewrite& tail) {
  bool copied = raw.seek(tail.change.offset, SEEK_SET) == 0;
  std::unique_ptr<char[]> block(new char[kCopyBlock]);
  for (std::size_t got; copied && (got = raw.read(block.get(), kCopyBlock)) > 0;) {
    copied = backup.write(block.get(), got) == got;
  }
  copied = copied && !raw.error();
  int error = errno;
  if (backup.close() != 0 || !copied) {
    if (copied) error = errno;
    platform::remove_file(tail.change.backup.c_str());
    errno = error;
    report_write_failure(tail.change.backup.c_str());
    leave_sorted_tail(tail);
    return false;
  }
  return true;
}

// Appends to the repeats file what the rewrites about to take their places drop, on the disk before
// any of them does. A file that cannot take it is named, and the rewrites go on, because the topic
// files are right either way.
void MessageIndexer::keep_repeats(const std::vector<WholeRewrite>& wholes,
                                  const std::vector<TailRewrite>& tails) {
  if (repeats_path_.empty()) return;
  std::string lines;
  auto add = [&lines](const std::string& path, const std::string& repeats) {
    if (!repeats.empty()) lines += std::string("Index: ") + shared::upper(path) + "\n" + repeats;
  };
  for (const WholeRewrite& w : wholes) add(w.path, w.repeat_lines);
  for (const TailRewrite& t : tails) add(t.path, t.repeat_lines);
  if (lines.empty()) return;
  // The record is written whole beside the file and put in its place, so that a run cut short
  // leaves the record as it was or with the whole of what was added.
  std::string text;
  platform::Stream old;
  if (old.open(repeats_path_.c_str(), "rb") == 0) {
    char block[4096];
    for (std::size_t got; (got = old.read(block, sizeof block)) > 0;) text.append(block, got);
    old.close();
  }
  text += lines;
  const char* formed = shared::replace_path_parts(repeats_path_.c_str(), nullptr, nullptr,
                                                  shared::kRecordWorkExtension);
  std::string work = formed != nullptr ? formed : "";
  platform::Stream file;
  bool kept = !work.empty() && file.open(work.c_str(), "wbx") == 0 &&
              file.write(text.data(), text.size()) == text.size() && file.sync() == 0;
  int error = errno;
  if (file.is_open() && file.close() != 0 && kept) {
    kept = false;
    error = errno;
  }
  if (kept && platform::replace_file(work.c_str(), repeats_path_.c_str()) != 0) {
    kept = false;
    error = errno;
  }
  if (!kept) {
    if (!work.empty()) platform::remove_file(work.c_str());
    errno = error;
    report_write_failure(repeats_path_.c_str());
  }
}

// Writes a tail's new text over its old one, from the backup: the last
// copy of each number in number order, then the text after the message
// last in the file. The file is not cut yet: what follows the new end is
// cut once the journal commits.
bool MessageIndexer::write_tail(TailRewrite& tail) {
  platform::Stream topic;
  platform::Stream backup;
  if (topic.open(tail.path.c_str(), "r+") != 0 ||
      backup.open(tail.change.backup.c_str(), "r") != 0 ||
      topic.seek(tail.change.offset, SEEK_SET) != 0) {
    return false;
  }
  std::int64_t covered_end = -1;
  std::vector<CopiedMessage> copied(tail.copies.size());
  for (std::size_t i = 0; i < tail.copies.size(); ++i) {
    const format::IndexEntry& c = tail.sorted_tail[tail.copies[i]];
    if (backup.seek(c.start - tail.change.offset, SEEK_SET) != 0 ||
        !copy_message(parser_, backup, topic, c, tail.layout, &copied[i])) {
      return false;
    }
    if (c.start == tail.last_in_file) covered_end = backup.tell();
  }
  const std::int64_t rest_start = topic.tell();
  if (covered_end >= 0 &&
      (backup.seek(covered_end, SEEK_SET) != 0 || !copy_rest(parser_, backup, topic))) {
    return false;
  }
  if (topic.flush() != 0 || backup.error()) return false;
  tail.entries_made = rewrite_entries(copied, topic.tell() > rest_start, &tail.entries);
  tail.change.new_length = topic.tell();
  return topic.close() == 0;
}

// Indexes a rewritten tail again: the entries before its offset stay, and
// the new tail's entries are those made as it was written (or, when only a
// parse can tell them, what a check from scratch parses), sorted. When that
// would not give what a whole new index gives, the file is indexed whole
// again.
void MessageIndexer::index_tail_again(const TailRewrite& tail) {
  std::vector<format::IndexEntry> parsed;
  bool whole_again = false;
  if (tail.entries_made) {
    parsed = tail.entries;
  } else {
    platform::Stream topic;
    if (topic.open(tail.path.c_str(), "r") != 0) return;
    for (std::int32_t offset = static_cast<std::int32_t>(tail.change.offset);;) {
      std::int32_t next = parser_.parse_message(topic, offset, tail.layout);
      if (next == format::kNoMessage) break;
      if (parser_.record().line_count == 0) whole_again = true;
      parsed.push_back(entry_of_message(parser_, offset));
      if (next == format::kRunsToEnd) break;
      offset = next;
    }
  }
  std::vector<format::IndexEntry> sorted = parsed;
  std::stable_sort(sorted.begin(), sorted.end(), by_number);
  if (sorted.empty() || (tail.kept_entries > 0 && sorted.front().number < tail.kept_last)) {
    whole_again = true;
  }
  if (whole_again) {
    index_whole_again({tail.path, tail.index_path, {}, true, {}, tail.layout, 0, false, 0, {}});
    return;
  }
  platform::Stream index;
  if (index.open(tail.index_path.c_str(), "r+b") != 0 ||
      !write_index_tail(index, tail.kept_entries, sorted)) {
    report_write_failure(tail.index_path.c_str());
    return;
  }
  changed_indexes_.insert(tail.index_path);
  if (state_ == nullptr) return;
  // The tail's entries are kept again when the new tail is in order after what stayed.
  for (std::size_t i = 0; i < parsed.size(); ++i) {
    bool after = i > 0 ? parsed[i].number > parsed[i - 1].number
                       : tail.kept_entries == 0 || parsed[i].number > tail.kept_last;
    if (!after) return;
  }
  format::TopicState now;
  if (!hash_tail(tail.path.c_str(), parsed.back().start, tail.change.new_length, &now.tail_hash)) {
    return;
  }
  MessageName no_name;
  GapReport gaps(nullptr, no_name, false);
  for (const format::Gap& gap : tail.kept_gaps) gaps.replay(gap);
  if (tail.kept_entries > 0) gaps.resume_after(tail.kept_last);
  for (const format::IndexEntry& e : parsed) gaps.take(e.number);
  now.layout = tail.layout;
  now.length = tail.change.new_length;
  now.entries = tail.kept_entries + static_cast<std::int64_t>(parsed.size());
  now.last = parsed.back();
  keep_gaps(gaps.gaps(), &now);
  state_->put(tail.path, now);
}

// A file rewritten whole gets a new index when anything moved: the entries
// made as it was copied, or a new index from scratch when only a parse can
// tell them. Then the state keeps what that index holds.
void MessageIndexer::index_whole_again(const WholeRewrite& whole) {
  char path[shared::kJoinedMax];
  std::snprintf(path, sizeof path, "%s", whole.path.c_str());
  bool made = false;
  std::vector<format::IndexEntry> entries;
  if (whole.index_again) {
    const bool from_entries = whole.entries_made && rewrite_index_of(whole, &entries);
    const bool gone = platform::remove_file(whole.index_path.c_str()) == 0 || errno == ENOENT;
    if (from_entries && gone) {
      made = write_rewrite_index(path, whole, entries);
    } else {
      index_message_file(path, nullptr);
    }
  }
  if (state_ == nullptr) return;
  // An index just written from the entries in memory is not read back, and the rewrite's layout and
  // length are known.
  platform::Stream index;
  platform::Stream topic;
  if (!made && (index.open(whole.index_path.c_str(), "rb") != 0 || topic.open(path, "r") != 0)) {
    return;
  }
  int layout = made ? whole.layout : parser_.detect_layout(topic);
  format::TopicState now;
  now.entries = made ? static_cast<std::int64_t>(entries.size()) : index.length() / kEntryBytes;
  if (layout < 0 || now.entries < 2 || (!made && index.length() % kEntryBytes != 0)) return;
  MessageName no_name;
  GapReport gaps(nullptr, no_name, false);
  format::IndexEntry before{};
  for (std::int64_t i = 0; i < now.entries; ++i) {
    if (made) {
      now.last = entries[static_cast<std::size_t>(i)];
    } else if (format::read_entry(index, &now.last) != 0) {
      return;
    }
    // The state keeps the file only when file order is number order, each number once.
    if (i > 0 && (now.last.number <= before.number || now.last.start <= before.start)) return;
    gaps.take(now.last.number);
    before = now.last;
  }
  now.layout = layout;
  now.length = made ? whole.length : topic.length();
  if (!hash_tail(path, now.last.start, now.length, &now.tail_hash)) return;
  keep_gaps(gaps.gaps(), &now);
  state_->put(path, now);
  changed_indexes_.insert(whole.index_path);
}

// Makes the index of a whole rewrite from the sorted index it was copied by, which is still the
// file's: each number's last entry, one after another, with the lengths that changed. It returns
// false when that index cannot be read or no longer holds as many numbers.
bool MessageIndexer::rewrite_index_of(const WholeRewrite& whole,
                                      std::vector<format::IndexEntry>* entries) {
  std::vector<format::IndexEntry> sorted;
  {
    platform::Stream index;
    if (index.open(whole.index_path.c_str(), "rb") != 0 || index.length() % kEntryBytes != 0 ||
        !read_entries(index, 0, index.length() / kEntryBytes, &sorted)) {
      return false;
    }
  }
  entries->clear();
  for (std::size_t i = 0; i < sorted.size(); ++i) {
    if (i + 1 == sorted.size() || sorted[i + 1].number != sorted[i].number) {
      entries->push_back(sorted[i]);
    }
  }
  if (entries->size() != whole.entry_count) return false;
  for (const auto& [at, length] : whole.changed_lengths) (*entries)[at].length = length;
  // The messages lie one after another; only the last one's length may stop short of the end.
  std::int32_t start = 0;
  for (format::IndexEntry& e : *entries) {
    e.start = start;
    start += e.length;
  }
  return true;
}

// Writes the index of a whole rewrite from the entries made as it was copied, as indexing it again
// from scratch would write it. It returns false, after saying why, when that failed.
bool MessageIndexer::write_rewrite_index(char* path, const WholeRewrite& whole,
                                         const std::vector<format::IndexEntry>& entries) {
  platform::Stream index;
  if (index.open(whole.index_path.c_str(), "wbx") != 0) {
    std::perror(whole.index_path.c_str());
    return false;
  }
  say_index_line(path);
  for (const format::IndexEntry& e : entries) {
    if (format::write_entry(index, e) != 0) {
      report_write_failure(whole.index_path.c_str());
      return false;
    }
  }
  if (index.flush() != 0 || index.close() != 0) {
    report_write_failure(whole.index_path.c_str());
    return false;
  }
  return true;
}

// A tail that is not rewritten leaves the index as a check from scratch
// leaves it then: sorted, repeats and all.
void MessageIndexer::leave_sorted_tail(const TailRewrite& tail) {
  if (platform::path_exists(tail.change.backup.c_str()))
    platform::remove_file(tail.change.backup.c_str());
  platform::Stream index;
  if (index.open(tail.index_path.c_str(), "r+b") != 0 ||
      !write_index_tail(index, tail.kept_entries, tail.sorted_tail)) {
    report_write_failure(tail.index_path.c_str());
  }
}

}  // namespace indexer
