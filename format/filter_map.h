// TRFILTER: the filter map, its rules and the filtering of each source.
//
// The map (home\TRTOOLS\TRFILTER.TRD) holds up to five rules, one on each
// of its first lines: source file, mode letter (d drops the lines a
// pattern matches, p keeps only those), pattern list. Each source gets a
// filtered copy beside it with the extension QVF.
//
// The functions print the tool's own texts ("Cleaning: %s\n", the ERROR
// lines) and hand back the status that the tool ends with.
#ifndef CORVANE_FILTER_FILTER_MAP_H
#define CORVANE_FILTER_FILTER_MAP_H

#include <string_view>

#include "filter/patterns.h"
#include "shared/status_words.h"

namespace filter {

constexpr int kMaxRules = 5;
constexpr int kSourceField = 65;      // at most 64 characters
constexpr int kOutputField = 65;      // at most 64 characters
constexpr int kListField = 66;        // at most 65 characters
constexpr int kLineBufferSize = 256;  // map and source lines: 255 bytes and the zero

// TRFILTER's status codes.
enum : unsigned short {
  kStatusMapOpen = 1,
  kStatusMapLine = 2,
  kStatusListLoad = 3,
  kStatusMode = 4,
  kStatusMapClose = 5,
  kStatusOutputCreate = 6,
  kStatusSourceClose = 7,
  kStatusOutputWrite = 8,
  kStatusNoHome = 9,
  kStatusDiskFull = frame::kStatusDiskFull,
};
inline constexpr frame::StatusWords kStatusWords[] = {
    {kStatusMapOpen, frame::kAnySecond, "the filter map TRTOOLS\\TRFILTER.TRD cannot be opened"},
    {kStatusMapLine, frame::kAnySecond, "a filter-map line does not give three fields"},
    {kStatusListLoad, frame::kAnySecond, "a pattern list cannot be loaded"},
    {kStatusMode, frame::kAnySecond, "a filter-map line's mode letter is neither d nor p"},
    {kStatusMapClose, frame::kAnySecond, "closing the filter map fails"},
    {kStatusOutputCreate, frame::kAnySecond, "a filtered copy (.QVF) cannot be created"},
    {kStatusSourceClose, frame::kAnySecond, "closing a capture fails"},
    {kStatusOutputWrite, frame::kAnySecond,
     "closing a filtered copy fails, or writing a kept line fails"},
    {kStatusNoHome, frame::kAnySecond, "TRDIR is not set"},
    {kStatusDiskFull, frame::kAnySecond, "the disk is full"},
};

// How the tool ends: code 0 goes on / ends silently, any other code is the
// status line's code with its second value.
struct Status {
  unsigned short code = 0;
  short second = 0;
};

using KeepTest = int (*)(std::string_view line, const PatternList& list);

struct FilterRule {
  char source[kSourceField] = {};
  char output[kOutputField] = {};
  char list_name[kListField] = {};
  const PatternList* patterns = nullptr;  // shared by rules naming one list
  KeepTest keep = nullptr;
};

// The program's state: the rules in map order and the lists loaded for
// them, one for each distinct list name.
struct FilterMap {
  FilterRule rules[kMaxRules];
  int rule_count = 0;
  PatternList lists[kMaxRules];
  int list_count = 0;
};

// Reads the first five lines of the map file and loads their lists.
// Checks each line in the order three fields (status 2; also for a name
// that does not fit its field), list (3), mode (4); then closes the map (5).
// A map that cannot be opened gives 1.
Status load_filter_map(const char* map_path, FilterMap* map);

// Adds the rule of one map line (line ends already removed) as rule
// number map->rule_count, loading its list unless an earlier rule names the
// same list byte for byte.
Status add_filter_rule(const char* line, FilterMap* map);

// Writes the filtered copy of one rule's source. A missing source is
// skipped in silence. The source name is upper-cased in place. A source
// whose name holds NEWMESS loses the session text it begins with: every line
// before the first separator line (either layout, CR LF) that a header line
// directly follows.
Status filter_source(FilterRule* rule);

// TRFILTER's run after the frame has started: TRDIR (status 9, with the
// hint of a missing TRDIR on standard error), the map, then every rule in
// map order.
Status run_trfilter(FilterMap* map);

}  // namespace filter

#endif
