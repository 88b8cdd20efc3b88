/*
 * Keeps the topics' check state in a map and turns it into tab-separated text lines and back.
 * load() comes first, because it sets the home from which the other paths are made; it fills
 * topics_ through read_line and copies the result to loaded_, against which changes are measured.
 * Saving takes two steps: write_work_file writes all of topics_ through line_of, then put_in_place
 * moves that file over the old one. read_line and line_of must agree on field order and encoding.
 */
#include "format/check_state.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/dos.h"
#include "shared/home_files.h"
#include "shared/line_reader.h"

namespace format {
namespace {

// A state file starts with this line; a file that starts otherwise is not a
// state.
constexpr char kFirstLine[] = "CORVANE CHECK STATE 1\n";
// Stands in the gaps field when the gaps were too many to keep. An empty field means something
// else: the gaps are kept and there are none.
constexpr char kGapsNotKept[] = "*";
// The fields are path, layout, length, entries, last entry in hex, tail hash in hex, and gaps. A
// tab inside a path would add a field, and read_line would refuse the line.
constexpr int kFieldCount = 7;

std::string hex_of(const unsigned char* bytes, std::size_t size) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  for (std::size_t i = 0; i < size; ++i) {
    text += kDigits[bytes[i] >> 4];
    text += kDigits[bytes[i] & 0xF];
  }
  return text;
}

// Takes exactly two lower-case digits a byte, as hex_of writes them: "a5" gives 10 * 16 + 5 = 165.
// On false, some of the bytes may already be overwritten.
bool bytes_of(std::string_view hex, unsigned char* bytes, std::size_t size) {
  if (hex.size() != 2 * size) return false;
  for (std::size_t i = 0; i < size; ++i) {
    unsigned value = 0;
    for (char c : hex.substr(2 * i, 2)) {
      int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
      if (digit < 0) return false;
      value = value * 16 + static_cast<unsigned>(digit);
    }
    bytes[i] = static_cast<unsigned char>(value);
  }
  return true;
}

// Reads a decimal number of at most `max`.
bool number_of(std::string_view text, std::uint64_t max, std::uint64_t* value) {
  if (text.empty() || text.size() > 20) return false;
  std::uint64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
    if (v > (max - digit) / 10) return false;
    v = v * 10 + digit;
  }
  *value = v;
  return true;
}

// Keeps empty parts and gives at least one part, so a line that ends in a tab still yields its
// empty last field. The parts are views into `text` and must not outlive it.
std::vector<std::string_view> split(std::string_view text, char at) {
  std::vector<std::string_view> parts;
  for (std::size_t from = 0;;) {
    std::size_t cut = text.find(at, from);
    parts.push_back(text.substr(from, cut == std::string_view::npos ? cut : cut - from));
    if (cut == std::string_view::npos) return parts;
    from = cut + 1;
  }
}

// For example, "3-5 9-12" gives the gaps {3, 5} and {9, 12}, while "5-5" is refused because a gap
// must hold at least one number. On false the state may be partly filled, so the caller has to
// discard it.
bool read_gaps(std::string_view text, TopicState* state) {
  state->gaps.clear();
  state->gaps_kept = text != kGapsNotKept;
  if (!state->gaps_kept || text.empty()) return true;
  for (std::string_view gap : split(text, ' ')) {
    std::vector<std::string_view> ends = split(gap, '-');
    std::uint64_t from = 0;
    std::uint64_t to = 0;
    if (ends.size() != 2 || !number_of(ends[0], UINT32_MAX, &from) ||
        !number_of(ends[1], UINT32_MAX, &to) || from >= to) {
      return false;
    }
    state->gaps.push_back({static_cast<std::uint32_t>(from), static_cast<std::uint32_t>(to)});
  }
  return state->gaps.size() <= kGapsKept;
}

bool read_line(std::string_view line, std::string* path, TopicState* state) {
  std::vector<std::string_view> f = split(line, '\t');
  if (f.size() != kFieldCount || f[0].empty()) return false;
  std::uint64_t layout = 0;
  std::uint64_t length = 0;
  std::uint64_t entries = 0;
  std::uint64_t hash = 0;
  unsigned char entry[format::kEntrySize];
  unsigned char hash_bytes[8];
  if (!number_of(f[1], 1, &layout) || !number_of(f[2], INT64_MAX, &length) ||
      !number_of(f[3], INT64_MAX, &entries) || !bytes_of(f[4], entry, sizeof entry) ||
      !bytes_of(f[5], hash_bytes, sizeof hash_bytes) || !read_gaps(f[6], state)) {
    return false;
  }
  // The first byte ends up highest, which undoes the shifts of 56 down to 0 in line_of.
  for (unsigned char b : hash_bytes) hash = (hash << 8) | b;
  *path = std::string(f[0]);
  state->layout = static_cast<int>(layout);
  state->length = static_cast<std::int64_t>(length);
  state->entries = static_cast<std::int64_t>(entries);
  format::decode_entry(entry, &state->last);
  state->tail_hash = hash;
  return true;
}

// When gaps_kept is false, gaps must be empty; otherwise the field would become something like "*
// 3-5", which read_gaps refuses.
std::string line_of(const std::string& path, const TopicState& s) {
  unsigned char entry[format::kEntrySize];
  format::encode_entry(s.last, entry);
  unsigned char hash[8];
  for (int i = 0; i < 8; ++i) hash[i] = static_cast<unsigned char>(s.tail_hash >> (56 - 8 * i));
  std::string gaps = s.gaps_kept ? "" : kGapsNotKept;
  for (const Gap& g : s.gaps) {
    if (!gaps.empty()) gaps += ' ';
    gaps += std::to_string(g.from) + '-' + std::to_string(g.to);
  }
  return path + '\t' + std::to_string(s.layout) + '\t' + std::to_string(s.length) + '\t' +
         std::to_string(s.entries) + '\t' + hex_of(entry, sizeof entry) + '\t' +
         hex_of(hash, sizeof hash) + '\t' + gaps + '\n';
}

}  // namespace

// Compares the last entries in their encoded form, the form the state file holds, so struct
// padding or anything the encoding leaves out makes no difference.
bool TopicState::operator==(const TopicState& other) const {
  unsigned char a[format::kEntrySize];
  unsigned char b[format::kEntrySize];
  format::encode_entry(last, a);
  format::encode_entry(other.last, b);
  return layout == other.layout && length == other.length && entries == other.entries &&
         std::memcmp(a, b, sizeof a) == 0 && tail_hash == other.tail_hash &&
         gaps_kept == other.gaps_kept && gaps == other.gaps;
}

void CheckState::load(const char* home) {
  home_ = home;
  topics_.clear();
  platform::Stream file;
  if (file.open(shared::dos_join(home_, shared::kCheckStateName).c_str(), "rb") == 0) {
    shared::LineReader reader;
    if (reader.read(file) && reader.line() == kFirstLine) {
      // Reading ends at the first line that is not whole, since remove_suffix below counts on a
      // line feed being there to cut.
      while (reader.read(file) && reader.whole()) {
        std::string_view line = reader.line();
        line.remove_suffix(1);
        std::string path;
        TopicState state;
        // If a path occurs twice, the later line wins.
        if (read_line(line, &path, &state)) topics_[path] = state;
      }
    }
  }
  loaded_ = topics_;
}

// The pointer goes into the map: a put() for the same path changes what it points to, and erase()
// of that path or load() makes it invalid.
const TopicState* CheckState::find(std::string_view path) const {
  auto found = topics_.find(path);
  return found == topics_.end() ? nullptr : &found->second;
}

void CheckState::put(const std::string& path, const TopicState& state) { topics_[path] = state; }

void CheckState::erase(std::string_view path) {
  if (auto found = topics_.find(path); found != topics_.end()) topics_.erase(found);
}

int CheckState::write_work_file(std::string* work_path) const {
  *work_path = shared::dos_join(home_, shared::kCheckStateWork);
  std::string text = kFirstLine;
  for (const auto& [path, state] : topics_) text += line_of(path, state);
  platform::Stream file;
  if (file.open(work_path->c_str(), "wbx") != 0) return -1;
  bool written = file.write(text.data(), text.size()) == text.size();
  // errno is saved at once because closing and removing may change it. The error of the close
  // counts only when the write itself succeeded.
  int error = errno;
  if (file.close() != 0 || !written) {
    if (written) error = errno;
    platform::remove_file(work_path->c_str());
    errno = error;
    return -1;
  }
  return 0;
}

int CheckState::put_in_place() {
  std::string work = shared::dos_join(home_, shared::kCheckStateWork);
  if (platform::replace_file(work.c_str(),
                             shared::dos_join(home_, shared::kCheckStateName).c_str()) != 0) {
    int error = errno;
    platform::remove_file(work.c_str());
    errno = error;
    return -1;
  }
  // From here changed() is false. topics_ must therefore stay untouched between write_work_file
  // and this call, or the newer changes would count as saved. After a failure loaded_ stays as it
  // was, so the state still counts as changed.
  loaded_ = topics_;
  return 0;
}

}  // namespace format
