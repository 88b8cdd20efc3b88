/*
 * Makes a set of in-place tail rewrites recoverable after an interruption. A run calls begin()
 * once its backups exist, rewrites the tails, fills in each new_length, then calls commit() and
 * finally end(). recover_check() parses a leftover journal back into TailChange records, and the
 * commit line decides whether the topic files go forward or back. It deals with each topic file
 * before that file's backup and removes the journal last, so a recovery that is itself cut short
 * can be repeated.
 */
#include "shared/check_journal.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "platform/dos.h"
#include "shared/home_files.h"
#include "shared/journal_lines.h"
#include "shared/paths.h"
#include "shared/text_utils.h"
#include "shared/tool_frame.h"

namespace shared {
namespace {

constexpr char kTailTag = 'T';
constexpr char kLengthTag = 'L';
constexpr char kCommitTag = 'C';
constexpr std::size_t kCopyBlock = 1 << 16;

using shared::fields_of;
using shared::read_number;

// Reads the changes a journal announces; returns false when it cannot be read.
bool read_journal(const std::string& path, std::vector<TailChange>* changes, bool* committed) {
  return shared::read(path, kCommitTag, committed, [changes](std::string_view line) {
    std::vector<std::string_view> f = fields_of(line);
    if (f.size() == 5 && f[0].size() == 1 && f[0][0] == kTailTag) {
      TailChange c;
      if (!read_number(f[1], &c.offset) || !read_number(f[2], &c.length)) return;
      c.backup = std::string(f[3]);
      c.path = std::string(f[4]);
      changes->push_back(std::move(c));
    } else if (f.size() == 3 && f[0].size() == 1 && f[0][0] == kLengthTag) {
      std::int64_t length = 0;
      if (!read_number(f[1], &length)) return;
      // The length is matched to its T line by path, so T lines must come first; a path without
      // one is dropped.
      for (TailChange& c : *changes) {
        if (c.path == f[2]) c.new_length = length;
      }
    }
  });
}

// Cuts a topic file whose new tail is complete to its new length.
int cut_to_new_length(const TailChange& change) {
  platform::Stream file;
  if (file.open(change.path.c_str(), "r+b") != 0) return -1;
  // A file already at or below the new length is left alone, so repeating the cut does no harm. In
  // the test, B\TWO.TXT still has 22 bytes and is cut to 12.
  if (file.length() > change.new_length && file.truncate(change.new_length) != 0) return -1;
  if (file.sync() != 0) return -1;
  return file.close();
}

void remove_if_there(const char* path) {
  if (platform::path_exists(path)) platform::remove_file(path);
}

}  // namespace

std::string check_journal_path(const char* home) {
  return shared::dos_join(home, shared::kCheckJournalName);
}

int restore_tail(const TailChange& change) {
  platform::Stream backup;
  platform::Stream topic;
  if (backup.open(change.backup.c_str(), "rb") != 0) return -1;
  // The size is checked before the topic file is opened, so a partial backup changes nothing. With
  // offset 6 and length 16 the backup must hold exactly 10 bytes.
  if (backup.length() != change.length - change.offset) {
    errno = EIO;
    return -1;
  }
  if (topic.open(change.path.c_str(), "r+b") != 0 || topic.seek(change.offset, SEEK_SET) != 0) {
    return -1;
  }
  std::unique_ptr<char[]> block(new char[kCopyBlock]);
  for (std::size_t got; (got = backup.read(block.get(), kCopyBlock)) > 0;) {
    if (topic.write(block.get(), got) != got) return -1;
  }
  // The new tail may have been longer than the old one: a file grown to 26 bytes still has 10
  // surplus bytes after the old tail is back, and truncating to 16 drops them.
  if (backup.error() || topic.truncate(change.length) != 0 || topic.sync() != 0) return -1;
  return topic.close();
}

shared::Recovery recover_check(const char* home) {
  const std::string path = check_journal_path(home);
  if (!platform::path_exists(path.c_str())) return shared::Recovery::kNone;
  std::vector<TailChange> changes;
  bool committed = false;
  if (!read_journal(path, &changes, &committed)) {
    std::printf(shared::kReadingFromText, path.c_str());
    return shared::Recovery::kNone;
  }
  for (const TailChange& c : changes) {
    if (committed) {
      // A new_length still at -1 means that no L line gave one, so there is nothing to cut to.
      if (c.new_length >= 0 && cut_to_new_length(c) != 0) {
        std::printf(shared::kWritingToText, c.path.c_str());
      }
      // The next run builds it again from the topic file.
      if (const char* index = shared::replace_path_parts(c.path.c_str(), nullptr, nullptr,
                                                         shared::kIndexExtension)) {
        remove_if_there(index);
      }
    } else if (platform::path_exists(c.backup.c_str()) && restore_tail(c) != 0) {
      // The backup stays, because it holds what the topic file lost.
      std::printf(shared::kWritingToText, c.path.c_str());
      continue;
    }
    // On a rollback, a missing backup counts as a topic file already restored, so this removal
    // must follow the synced restore.
    remove_if_there(c.backup.c_str());
  }
  platform::remove_file(path.c_str());
  std::printf("%s", committed ? kCheckCompletedText : kCheckRolledBackText);
  return committed ? shared::Recovery::kCompleted : shared::Recovery::kRolledBack;
}

int CheckJournal::write_synced(const std::string& lines) {
  // A short write counts as a failure, and success is reported only after the sync.
  if (file_.write(lines.data(), lines.size()) != lines.size() || file_.sync() != 0) return -1;
  return 0;
}

int CheckJournal::begin(const char* home, const std::vector<TailChange>& changes) {
  path_ = check_journal_path(home);
  std::string lines;
  for (const TailChange& c : changes) {
    lines += std::string(1, kTailTag) + '\t' + std::to_string(c.offset) + '\t' +
             std::to_string(c.length) + '\t' + c.backup + '\t' + c.path + '\n';
  }
  if (file_.open(path_.c_str(), "wbx") != 0 || write_synced(lines) != 0) {
    // Closing and removing can overwrite errno, so the first error is saved for the caller.
    int error = errno;
    if (file_.is_open()) file_.close();
    platform::remove_file(path_.c_str());
    path_.clear();
    errno = error;
    return -1;
  }
  return 0;
}

int CheckJournal::commit(const std::vector<TailChange>& changes) {
  std::string lines;
  for (const TailChange& c : changes) {
    lines +=
        std::string(1, kLengthTag) + '\t' + std::to_string(c.new_length) + '\t' + c.path + '\n';
  }
  // The commit line goes last, so a write cut short among the lengths leaves the journal
  // uncommitted.
  lines += std::string(1, kCommitTag) + '\n';
  return write_synced(lines);
}

int CheckJournal::end() {
  if (!active()) return 0;
  int closed = file_.close();
  int removed = platform::remove_file(path_.c_str());
  // The path is cleared even when closing or removing failed, so active() turns false and a second
  // end() returns 0.
  path_.clear();
  return closed == 0 && removed == 0 ? 0 : -1;
}

}  // namespace shared
