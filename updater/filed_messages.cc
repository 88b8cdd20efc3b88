#include "updater/filed_messages.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "format/mail_scan.h"
#include "platform/dos.h"
#include "shared/line_reader.h"
#include "shared/paths.h"
#include "shared/run_journal.h"
#include "shared/text_utils.h"

namespace updater {
namespace {

bool by_number(const format::IndexEntry& a, const format::IndexEntry& b) {
  return a.number < b.number;
}

// Counts lines as TRMAIL's scanner counts them in the topic file, read in text
// mode: CR LF is one character, and a long line counts in parts.
std::uint16_t scanned_line_count(std::string_view bytes) {
  std::size_t lines = 0;
  while (!bytes.empty()) {
    std::size_t end = bytes.find('\n');
    std::size_t size = end == std::string_view::npos ? bytes.size() : end + 1;
    std::size_t characters = size;
    if (size >= 2 && bytes[size - 1] == '\n' && bytes[size - 2] == '\r') --characters;
    lines += shared::line_parts(characters);
    bytes.remove_prefix(size);
  }
  return lines > 0xFFFF ? 0 : static_cast<std::uint16_t>(lines);
}

}  // namespace

FiledMessages::FiledMessages(std::string path, bool mail, std::size_t id)
    : path_(std::move(path)), mail_(mail), id_(id) {}

bool FiledMessages::may_hold(std::uint32_t number) {
  open();
  return entries_ != 0 && number <= last_number_;
}

void FiledMessages::open() {
  if (opened_) return;
  opened_ = true;
  const char* formed =
      shared::replace_path_parts(path_.c_str(), nullptr, nullptr, shared::kIndexExtension);
  if (formed == nullptr) return;
  index_path_ = formed;
  platform::FileStatus status;
  const bool has_text = platform::file_status(path_.c_str(), &status) == 0 && status.size > 0;
  if (index_.open(index_path_.c_str(), "rb") == 0) {
    const std::int64_t length = index_.length();
    const auto size = static_cast<std::int64_t>(format::kEntrySize);
    format::IndexEntry last;
    if (length > 0 && length % size == 0 && index_.seek(length - size, SEEK_SET) == 0 &&
        format::read_entry(index_, &last) == 0) {
      entries_ = length / size;
      last_number_ = last.number;
      appendable_ = true;
      return;
    }
    index_.close();
    appendable_ = length == 0 && !has_text;
  } else {
    appendable_ = !has_text;
  }
  // A mail topic index that is missing or not whole is made again.
  if (mail_ && has_text) scan_mail_topic();
}

// When the mail topic has no index, makes the index as TRMAIL's scanner reads
// the topic file, sorted by number.
bool FiledMessages::scan_mail_topic() {
  platform::Stream topic;
  if (topic.open(path_.c_str(), "r") != 0) return false;
  shared::LineReader reader;
  for (std::int32_t offset = 0;;) {
    format::IndexEntry entry;
    std::int32_t next = format::scan_mail_message(topic, offset, &entry, reader);
    if (next < 0) break;
    entries_held_.push_back(entry);
    if (next <= offset) break;
    offset = next;
  }
  std::stable_sort(entries_held_.begin(), entries_held_.end(), by_number);
  loaded_ = true;
  entries_ = static_cast<std::int64_t>(entries_held_.size());
  if (!entries_held_.empty()) last_number_ = entries_held_.back().number;
  return true;
}

// Reads the entries of the index file whole, once.
void FiledMessages::load_entries() {
  if (loaded_) return;
  loaded_ = true;
  entries_held_.reserve(static_cast<std::size_t>(entries_));
  format::IndexEntry entry;
  if (index_.is_open() && index_.seek(0, SEEK_SET) == 0) {
    for (std::int64_t k = 0; k < entries_ && format::read_entry(index_, &entry) == 0; ++k)
      entries_held_.push_back(entry);
  }
  index_.close();
}

bool FiledMessages::compare_at(const format::IndexEntry& entry, std::string_view bytes) {
  if (entry.start < 0 || static_cast<std::size_t>(entry.length) != bytes.size()) return false;
  if (!topic_.is_open() && topic_.open(path_.c_str(), "rb") != 0) return false;
  compared_.resize(bytes.size());
  return topic_.seek(entry.start, SEEK_SET) == 0 &&
         topic_.read(compared_.data(), compared_.size()) == compared_.size() &&
         std::memcmp(compared_.data(), bytes.data(), bytes.size()) == 0;
}

bool FiledMessages::holds(std::uint32_t number, std::string_view bytes) {
  // Numbers go up, so one above the highest known is new and needs no search.
  if (!may_hold(number)) return false;
  load_entries();
  format::IndexEntry wanted{};
  wanted.number = number;
  auto [from, to] = std::equal_range(entries_held_.begin(), entries_held_.end(), wanted, by_number);
  for (auto e = from; e != to; ++e) {
    if (compare_at(*e, bytes)) return true;
  }
  return false;
}

void FiledMessages::note_filed(const format::MessageRecord& descriptor, std::int64_t offset,
                               std::string_view bytes) {
  // Only the mail topic's index is written from these; a conference topic's
  // entries would only make the run's memory grow with the capture.
  if (!mail_) return;
  format::IndexEntry entry{};
  std::memcpy(entry.author, descriptor.author, sizeof entry.author);
  entry.number = descriptor.number;
  entry.comment_to = descriptor.comment_to;
  entry.start = static_cast<std::int32_t>(offset);
  entry.length = static_cast<std::int32_t>(bytes.size());
  entry.line_count = scanned_line_count(bytes);
  filed_.push_back(entry);
}

int FiledMessages::write_index(shared::RunJournal& journal, std::string* failed) {
  if (!mail_ || filed_.empty()) return 0;
  open();
  if (index_path_.empty()) return 0;
  std::stable_sort(filed_.begin(), filed_.end(), by_number);
  auto write_all = [&](const std::string& target, const char* mode,
                       const std::vector<format::IndexEntry>& entries) {
    platform::Stream file;
    bool ok = file.open(target.c_str(), mode) == 0;
    for (const format::IndexEntry& e : entries) ok = ok && format::write_entry(file, e) == 0;
    int error = errno;
    if (file.is_open() && file.close() != 0 && ok) {
      ok = false;
      error = errno;
    }
    if (!ok) {
      *failed = target;
      errno = error;
      return -1;
    }
    written_.push_back(target);
    return 0;
  };
  // When new mail numbers go on from the old ones, the index grows at its end.
  if (appendable_ && (entries_ == 0 || filed_.front().number >= last_number_)) {
    index_.close();
    if (journal.note_append(index_path_.c_str()) != 0) {
      *failed = index_path_;
      return -1;
    }
    return write_all(index_path_, "ab", filed_);
  }
  // Otherwise the index is made whole again beside it, in number order.
  load_entries();
  std::vector<format::IndexEntry> merged;
  merged.reserve(entries_held_.size() + filed_.size());
  std::merge(entries_held_.begin(), entries_held_.end(), filed_.begin(), filed_.end(),
             std::back_inserter(merged), by_number);
  const char* formed =
      shared::replace_path_parts(path_.c_str(), nullptr, nullptr, shared::kRecordWorkExtension);
  if (formed == nullptr) return 0;
  std::string work = formed;
  if (journal.note_replace(work.c_str(), index_path_.c_str()) != 0) {
    *failed = index_path_;
    return -1;
  }
  return write_all(work, "wbx", merged);
}

}  // namespace updater
