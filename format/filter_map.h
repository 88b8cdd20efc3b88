// This header holds the filter map and its rules. TRFILTER filters by them, and
// TARVO reads them to guard the lines of a network capture.
//
// The map (home\TRTOOLS\TRFILTER.TRD) holds up to five rules, one on each
// of its first lines: source file, mode letter (d drops the lines a
// pattern matches, p keeps only those), pattern list. Each source gets a
// filtered copy beside it with the extension QVF.
//
// The functions print TRFILTER's own ERROR lines and hand back the status that
// the tool ends with. The codes are TRFILTER's; they come from
// filter/trfilter_status.h, a header of constants that links nothing.
#ifndef CORVANE_FORMAT_FILTER_MAP_H
#define CORVANE_FORMAT_FILTER_MAP_H

#include <string_view>

#include "format/patterns.h"
#include "shared/status_words.h"

namespace format {

constexpr int kMaxRules = 5;
constexpr int kSourceField = 65;      // at most 64 characters
constexpr int kOutputField = 65;      // at most 64 characters
constexpr int kListField = 66;        // at most 65 characters
constexpr int kLineBufferSize = 256;  // map and source lines: 255 bytes and the zero

using KeepTest = int (*)(std::string_view line, const PatternList& list);

struct FilterRule {
  char source[kSourceField] = {};
  char output[kOutputField] = {};
  char list_name[kListField] = {};
  const PatternList* patterns = nullptr;  // shared by rules naming one list
  KeepTest keep = nullptr;
};

// Holds the program's state: the rules in map order and the lists loaded for
// them, one for each distinct list name.
struct FilterMap {
  FilterRule rules[kMaxRules];
  int rule_count = 0;
  PatternList lists[kMaxRules];
  int list_count = 0;
};

// Reads the first five lines of the map file and loads their lists. Each line
// is checked first for three fields (status 2, which is also given for a name
// that does not fit its field), then for its list (3), then for its mode (4);
// then the map is closed (5). A map that cannot be opened gives status 1.
shared::ToolStatus load_filter_map(const char* map_path, FilterMap* map);

// Adds the rule of one map line (line ends already removed) as rule
// number map->rule_count, loading its list unless an earlier rule names the
// same list byte for byte.
shared::ToolStatus add_filter_rule(const char* line, FilterMap* map);

}  // namespace format

#endif
