// This header holds TRFILTER's pattern lists and line tests.
//
// A list is a text file with one pattern on each line, loaded whole with
// load_lines (200 slots, escapes decoded). A pattern that holds '*' or '?'
// is matched with wildcard_match against the whole line; any other pattern
// matches where it occurs in the line as a substring. Lines are tested as
// read, CR LF included, and case counts.
#ifndef CORVANE_FORMAT_PATTERNS_H
#define CORVANE_FORMAT_PATTERNS_H

#include <cstddef>
#include <string_view>
#include <vector>

#include "shared/text_utils.h"

namespace format {

// A list's line array has this many pointer slots, the null entry included.
constexpr int kListSlots = 200;
constexpr int kMaxPatterns = kListSlots - 1;

// Holds one pattern, with what the line test needs worked out once at load
// time.
struct Pattern {
  const char* text = nullptr;  // zero-terminated, inside the list's lines
  std::size_t length = 0;
  bool wildcard = false;  // holds '*' or '?'
};

// Holds a loaded pattern list: its line array and its patterns in list order.
struct PatternList {
  shared::LineArray lines;
  int count = 0;
  Pattern patterns[kMaxPatterns];
};

// Makes the pattern as the line test uses it.
Pattern make_pattern(const char* text);

// Loads a list file into `list`. Returns load_lines' result: the number of
// patterns, or a negative code with errno set.
int load_pattern_list(const char* file_name, PatternList* list);

// Returns 1 when the pattern matches the line, else 0. The byte after the line
// must be a zero (the line buffer's terminator): the wildcard match reads the
// line as a string.
int pattern_matches(std::string_view line, const Pattern& pattern);

// Mode d returns 0 (drop) at the first pattern that matches, and 1 when none
// does.
int keep_unless_listed(std::string_view line, const PatternList& list);

// Mode p returns 1 (keep) at the first pattern that matches, and 0 when none
// does.
int keep_if_listed(std::string_view line, const PatternList& list);

// Finds whether a list's patterns match the lines of a block for the whole
// block at once. Each substring pattern is looked for across the block by its
// rarest byte (a hit counts for a line when it lies inside it), so a line costs
// no search of its own; wildcard patterns are tried line by line, as they must
// match the whole line. The answers are the same as pattern_matches gives for
// each line.
class BlockScan {
 public:
  explicit BlockScan(const PatternList& list);
  // Looks for the substring patterns in a block of whole lines.
  void scan(std::string_view block);
  // True when some pattern matches the line, which lies in the block last
  // scanned; lines must be asked in order.
  bool listed(std::string_view line);

 private:
  struct Hit {
    const char* start;
    const char* end;
  };
  struct Needle {
    const Pattern* pattern;
    std::size_t probe = 0;  // the byte of the pattern looked for
  };
  std::vector<Needle> needles_;
  std::vector<const Pattern*> wildcards_;
  bool every_line_ = false;  // an empty pattern occurs in every line
  bool probes_chosen_ = false;
  std::vector<Hit> hits_;
  std::size_t next_hit_ = 0;
};

}  // namespace format

#endif
