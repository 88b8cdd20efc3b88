/*
 * Turns message-ids into text lines, appends them to the id file, and finds earlier ones by a
 * 64-bit key. message_ids_size gives the size that append_message_ids takes as its cut-back point
 * before it adds the pending lines. find_message_ids adds to an IdNumbers in file order, and since
 * the latest add wins there, the last line of an id counts.
 */
#include "session/message_ids.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <memory>

#include "platform/dos.h"
#include "session/intake.h"

namespace session {

namespace {

// Up to this many adds are searched one by one before they are merged.
constexpr std::size_t kRecentMax = 64;
constexpr std::size_t kCopyBlock = 1 << 16;

// Compares keys alone, so entries with one key stay in order of arrival through the stable sort
// and the merge. Comparing numbers too would let the highest win instead of the latest.
bool by_key(const std::pair<std::uint64_t, std::uint64_t>& a,
            const std::pair<std::uint64_t, std::uint64_t>& b) {
  return a.first < b.first;
}

}  // namespace

// The tab keeps the two parts apart: without it, "ab" with "c" and "a" with "bc" would share a
// key.
std::uint64_t message_id_key(std::string_view group, std::string_view id) {
  ByteHash hash;
  hash.add(group.data(), group.size());
  hash.add("\t", 1);
  hash.add(id.data(), id.size());
  return hash.value();
}

void IdNumbers::add(std::uint64_t key, std::uint64_t number) {
  recent_.emplace_back(key, number);
  if (recent_.size() > kRecentMax) merge_recent();
}

// Searches the unmerged adds from the newest back, so a later add hides earlier ones and the
// sorted entry. The pointer reaches into a vector, and a later add() or size() can make it stale.
const std::uint64_t* IdNumbers::find(std::uint64_t key) {
  for (auto r = recent_.rbegin(); r != recent_.rend(); ++r) {
    if (r->first == key) return &r->second;
  }
  auto at =
      std::lower_bound(sorted_.begin(), sorted_.end(), std::pair{key, std::uint64_t{0}}, by_key);
  return at != sorted_.end() && at->first == key ? &at->second : nullptr;
}

std::size_t IdNumbers::size() {
  merge_recent();
  return sorted_.size();
}

void IdNumbers::merge_recent() {
  if (recent_.empty()) return;
  std::stable_sort(recent_.begin(), recent_.end(), by_key);
  const std::size_t old = sorted_.size();
  sorted_.insert(sorted_.end(), recent_.begin(), recent_.end());
  recent_.clear();
  // Equal keys stay in the order they came, so the last of each run counts.
  std::inplace_merge(sorted_.begin(), sorted_.begin() + static_cast<std::ptrdiff_t>(old),
                     sorted_.end(), by_key);
  std::size_t kept = 0;
  // With key 5 sorted as 1 and added again as 9, the merge puts 1 before 9. The first is skipped
  // because its neighbour has the same key, and 9 is kept.
  for (std::size_t i = 0; i < sorted_.size(); ++i) {
    if (i + 1 < sorted_.size() && sorted_[i + 1].first == sorted_[i].first) continue;
    sorted_[kept++] = sorted_[i];
  }
  sorted_.resize(kept);
}

int find_message_ids(const std::string& home, const std::vector<std::uint64_t>& wanted,
                     const std::string& whole_group, IdNumbers* found) {
  if (wanted.empty() && whole_group.empty()) return 0;
  const std::string path = dos_join(home, shared::kMessageIdsName);
  platform::Stream file;
  if (file.open(path.c_str(), "rb") != 0) return platform::path_exists(path.c_str()) ? -1 : 0;
  std::string_view lines;
  int got;
  while ((got = file.next_lines(&lines)) > 0) {
    for (std::size_t at = 0; at < lines.size();) {
      std::size_t end = lines.find('\n', at);
      // A last line that a kill cut short is no line.
      if (end == std::string_view::npos) break;
      std::string_view line = lines.substr(at, end - at);
      at = end + 1;
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      std::size_t tab1 = line.find('\t');
      if (tab1 == std::string_view::npos) continue;
      std::size_t tab2 = line.find('\t', tab1 + 1);
      if (tab2 == std::string_view::npos) continue;
      std::string_view group = line.substr(0, tab1);
      std::string_view id = line.substr(tab2 + 1);
      const std::uint64_t key = message_id_key(group, id);
      if (group != whole_group && !std::binary_search(wanted.begin(), wanted.end(), key)) continue;
      std::uint64_t number = 0;
      std::string_view digits = line.substr(tab1 + 1, tab2 - tab1 - 1);
      // The whole field must be digits: "12x" stops early, and an empty or overflowing field gives
      // an error, so such lines are skipped.
      auto [stop, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
      if (error == std::errc() && stop == digits.data() + digits.size()) found->add(key, number);
    }
  }
  return got < 0 ? -1 : 0;
}

std::string message_id_line(std::string_view group, std::uint64_t number, std::string_view id) {
  if (id.find_first_of("\t\r\n") != std::string_view::npos) return {};
  std::string line;
  // 24 covers the longest 64-bit number, 20 digits, with two tabs and the CR LF.
  line.reserve(group.size() + id.size() + 24);
  line.append(group).append(1, '\t').append(std::to_string(number)).append(1, '\t');
  line.append(id).append("\r\n");
  return line;
}

std::int64_t message_ids_size(const std::string& home) {
  platform::FileStatus status;
  return platform::file_status(dos_join(home, shared::kMessageIdsName).c_str(), &status) == 0
             ? status.size
             : 0;
}

int append_message_ids(const std::string& home, const std::string& pending, std::int64_t keep) {
  platform::Stream in;
  // Opened first, so that a missing pending file leaves the id file uncut.
  if (in.open(pending.c_str(), "rb") != 0) return -1;
  const std::string path = dos_join(home, shared::kMessageIdsName);
  platform::Stream file;
  if (file.open(path.c_str(), "ab+") != 0) return -1;
  if (file.length() > keep && file.truncate(keep) != 0) return -1;
  bool ok = true;
  // Looks at the last kept byte. A file that ends in "<4@x" gets a CR LF here, and an append made
  // again cuts back to the same `keep` and so adds it again in the same place.
  if (keep > 0 && file.seek(keep - 1, SEEK_SET) == 0 && file.get_char() != '\n')
    ok = file.write("\r\n", 2) == 2;
  std::unique_ptr<char[]> block(new char[kCopyBlock]);
  for (std::size_t got; ok && (got = in.read(block.get(), kCopyBlock)) > 0;)
    ok = file.write(block.get(), got) == got;
  return file.finish_writing(ok && !in.error());
}

}  // namespace session
