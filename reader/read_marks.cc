/*
 * Holds the read numbers of each topic as sorted ranges that do not overlap, and keeps a list of
 * the changes made to them. mark() alters the ranges and notes the change; save() and take_in()
 * load the file into a second object, replay the noted changes on it and then take over its
 * contents. A failure on the way therefore leaves this object's marks and changes alone. save()
 * empties the list once the new file is in place, while take_in() keeps it for the next save.
 */
#include "reader/read_marks.h"

#include <algorithm>
#include <cerrno>

#include "format/filed_lines.h"
#include "platform/dos.h"
#include "shared/home_files.h"
#include "shared/line_reader.h"
#include "shared/text_utils.h"

namespace reader {
namespace {}  // namespace

bool parse_ranges(std::string_view text,
                  std::vector<std::pair<std::uint32_t, std::uint32_t>>* ranges) {
  ranges->clear();
  while (!text.empty()) {
    std::size_t comma = text.find(',');
    std::string_view part = text.substr(0, comma);
    text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
    std::size_t dash = part.find('-');
    std::uint32_t from = 0, to = 0;
    if (!shared::read_number(part.substr(0, dash), &from)) return false;
    to = from;
    if (dash != std::string_view::npos && !shared::read_number(part.substr(dash + 1), &to))
      return false;
    // Refuses "5-3" and "1-5,5". is_read() and mark() search by halves, which works only on
    // ascending ranges that do not overlap.
    if (to < from || (!ranges->empty() && from <= ranges->back().second)) return false;
    ranges->emplace_back(from, to);
  }
  return !ranges->empty();
}

int ReadMarks::load(const std::string& home) {
  home_ = home;
  topics_.clear();
  unread_lines_.clear();
  changes_.clear();
  return read_list_file(shared::dos_join(home, shared::kMarksName), [&](std::string_view line) {
    // The numbers hold no blank, so the last blank parts them from the topic and its padding.
    std::size_t blank = line.find_last_of(' ');
    Ranges ranges;
    std::string_view topic =
        blank == std::string_view::npos ? std::string_view() : line.substr(0, blank);
    while (!topic.empty() && topic.back() == ' ') topic.remove_suffix(1);
    // A second line for a topic already seen is kept as text too, and the first one counts.
    if (topic.empty() || !parse_ranges(line.substr(blank + 1), &ranges) ||
        topics_.count(topic) != 0) {
      unread_lines_.emplace_back(line);
      return;
    }
    topics_.emplace(std::string(topic), std::move(ranges));
  });
}

int read_list_file(const std::string& path, const std::function<void(std::string_view)>& each) {
  if (!platform::path_exists(path.c_str())) return 0;
  platform::Stream file;
  if (file.open(path.c_str(), "r") != 0) return -1;
  shared::LineReader lines;
  while (lines.read(file)) {
    std::string_view line = lines.line();
    // The last line of the file may lack its line end.
    if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
    if (!line.empty()) each(line);
  }
  // A read error ends the loop just as the end of the file does, so it has to be asked for here.
  return file.error() ? -1 : 0;
}

bool ReadMarks::is_read(std::string_view topic, std::uint32_t number) const {
  auto found = topics_.find(topic);
  if (found == topics_.end()) return false;
  const Ranges& r = found->second;
  // Finds the first range that starts above the number; only the one before it can hold the
  // number. With 88-93,95 the number 94 leads back to 88-93, which ends too early.
  auto it = std::upper_bound(r.begin(), r.end(), number,
                             [](std::uint32_t n, const auto& range) { return n < range.first; });
  return it != r.begin() && std::prev(it)->second >= number;
}

bool ReadMarks::mark(std::string_view topic, std::uint32_t number, bool read) {
  // Past this line a number to be marked read lies in no range, and one to be marked unread lies
  // in exactly one, which the steps below rely on.
  if (is_read(topic, number) == read) return false;
  changes_.push_back(Change{std::string(topic), number, read});
  auto found = topics_.find(topic);
  if (found == topics_.end()) found = topics_.emplace(std::string(topic), Ranges{}).first;
  Ranges& r = found->second;
  if (read) {
    auto it = std::lower_bound(r.begin(), r.end(), number,
                               [](const auto& range, std::uint32_t n) { return range.first < n; });
    it = r.insert(it, {number, number});
    // The range is joined with the neighbours that it touches.
    if (it != r.begin() && std::prev(it)->second + 1 == number) {
      // With 88-90 and 92-93, marking 91 first makes 88-91, and the join with the right neighbour
      // then makes 88-93.
      std::prev(it)->second = number;
      it = std::prev(r.erase(it));
    }
    // At UINT32_MAX the number plus one would wrap to 0.
    if (std::next(it) != r.end() && number != UINT32_MAX && std::next(it)->first == number + 1) {
      it->second = std::next(it)->second;
      r.erase(std::next(it));
    }
  } else {
    auto it = std::upper_bound(r.begin(), r.end(), number,
                               [](std::uint32_t n, const auto& range) { return n < range.first; });
    --it;
    // Copies the bounds, since the erase ends the range they come from.
    auto [from, to] = *it;
    it = r.erase(it);
    // The right part goes in first and the left part before it: 88-93 without 90 becomes
    // 88-89,91-93.
    if (number < to) it = r.insert(it, {number + 1, to});
    if (from < number) r.insert(it, {from, number - 1});
    // A topic without ranges would be written as a line that parse_ranges() refuses.
    if (r.empty()) topics_.erase(found);
  }
  return true;
}

std::string ReadMarks::text() const {
  std::string out;
  for (const auto& [topic, ranges] : topics_) {
    std::string line = topic;
    // A longer topic is written in full, and the blank after it still parts it from the numbers.
    if (line.size() < format::kLogTopicWidth) line.resize(format::kLogTopicWidth, ' ');
    line += ' ';
    for (std::size_t i = 0; i < ranges.size(); ++i) {
      if (i > 0) line += ',';
      line += std::to_string(ranges[i].first);
      if (ranges[i].second != ranges[i].first) line += '-' + std::to_string(ranges[i].second);
    }
    out += line + '\n';
  }
  for (const std::string& line : unread_lines_) out += line + '\n';
  return out;
}

int ReadMarks::take_in() {
  ReadMarks now;
  if (now.load(home_) != 0) return -1;
  for (const Change& change : changes_) now.mark(change.topic, change.number, change.read);
  topics_ = std::move(now.topics_);
  unread_lines_ = std::move(now.unread_lines_);
  return 0;
}

int ReadMarks::save() {
  const std::string work = shared::dos_join(home_, shared::kMarksWork);
  const std::string path = shared::dos_join(home_, shared::kMarksName);
  platform::FileLock lock;
  // The lock is taken before the file is read, or another reader's save between this load and the
  // replacement would be lost.
  if (lock.acquire(shared::dos_join(home_, shared::kMarksLock).c_str(), true) != 1) return -1;
  ReadMarks now;
  if (now.load(home_) != 0) return -1;
  // A change that the file already holds does nothing here, as mark() returns early.
  for (const Change& change : changes_) now.mark(change.topic, change.number, change.read);
  platform::Stream file;
  if (file.open(work.c_str(), "wx") != 0) return -1;
  const std::string body = now.text();
  // Buffered text may fail to reach the disk only at the close, so that is checked before the file
  // is put in place.
  if (file.write(body.data(), body.size()) != body.size() || file.close() != 0) {
    // Removing the work file may change errno, which the caller reads.
    int saved = errno;
    platform::remove_file(work.c_str());
    errno = saved;
    return -1;
  }
  if (platform::replace_file(work.c_str(), path.c_str()) != 0) {
    int saved = errno;
    platform::remove_file(work.c_str());
    errno = saved;
    return -1;
  }
  topics_ = std::move(now.topics_);
  unread_lines_ = std::move(now.unread_lines_);
  changes_.clear();
  return 0;
}

}  // namespace reader
