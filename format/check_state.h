// Holds what the check (list mode with a missing-message file) knows of the
// topic files it left in order, so that the next check reads only what was
// appended since. The state is one file of text lines for the home,
// home\TRINDEX.QVS, which is written whole and put in place in one step.
//
// A topic is kept only when its file is in order (file order is number
// order, each number once), a text-mode copy would give it back byte for
// byte (no bare LF, no Ctrl-Z), and its index is the one a check from
// scratch makes. An index changed by anything else, or a topic file changed
// other than by appending, no longer fits what is kept and is checked from
// scratch.
#ifndef CORVANE_FORMAT_CHECK_STATE_H
#define CORVANE_FORMAT_CHECK_STATE_H

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "format/index_record.h"

namespace format {

// Records numbers missing from a topic: they run from `from` up to `to`, the
// next number present.
struct Gap {
  std::uint32_t from = 0;
  std::uint32_t to = 0;
  bool operator==(const Gap&) const = default;
};

// Beyond this many gaps a topic's gaps are read from its index instead.
constexpr std::size_t kGapsKept = 64;

struct TopicState {
  int layout = 0;
  std::int64_t length = 0;      // the topic file's length
  std::int64_t entries = 0;     // its index's entries
  format::IndexEntry last{};    // the last entry: the message last in the file
  std::uint64_t tail_hash = 0;  // of the bytes from that message's start to the end
  bool gaps_kept = true;        // else there were more than kGapsKept
  std::vector<Gap> gaps;
  bool operator==(const TopicState& other) const;
};

// Holds the home's state, keyed by topic file path as JOINED.TXT gives it.
class CheckState {
 public:
  // Reads home\TRINDEX.QVS. A missing or unreadable file gives an empty state;
  // a line that does not read is left out, so its topic is checked from
  // scratch.
  void load(const char* home);
  const std::string& home() const { return home_; }

  const TopicState* find(std::string_view path) const;
  void put(const std::string& path, const TopicState& state);
  void erase(std::string_view path);
  // True when the state differs from what load() read.
  bool changed() const { return topics_ != loaded_; }

  // Writes the state whole to a fresh home\TRINDEX.QVN and closes it without
  // syncing it. Returns 0, or -1 with errno set.
  int write_work_file(std::string* work_path) const;
  // Puts the work file in the state file's place in one step. Returns 0 or -1.
  int put_in_place();

 private:
  std::string home_;
  std::map<std::string, TopicState, std::less<>> topics_;
  std::map<std::string, TopicState, std::less<>> loaded_;
};

}  // namespace format

#endif
