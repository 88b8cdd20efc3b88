#include "filter/patterns.h"

#include <cstring>

namespace filter {

Pattern make_pattern(const char* text) {
  Pattern pattern;
  pattern.text = text;
  pattern.length = std::strlen(text);
  pattern.wildcard = std::strpbrk(text, "*?") != nullptr;
  return pattern;
}

int load_pattern_list(const char* file_name, PatternList* list) {
  int count = text::load_lines(file_name, list->lines, kListSlots, true);
  if (count < 0) return count;
  list->count = count;
  for (int i = 0; i < count; ++i) list->patterns[i] = make_pattern(list->lines[i]);
  return count;
}

int pattern_matches(std::string_view line, const Pattern& pattern) {
  if (pattern.wildcard) {
    // An anchored match fails at once on a differing first byte; most lines
    // of a capture end here.
    char first = pattern.text[0];
    if (first != '*' && first != '?' && first != '%' && (line.empty() || line[0] != first))
      return 0;
    return text::wildcard_match(line, pattern.text);
  }
  if (pattern.length == 0) return 1;
  if (pattern.length > line.size()) return 0;
  // Candidates by the first byte (memchr runs a word at a time), then the
  // rest compared: cheaper than a general search on lines this short.
  const char* at = line.data();
  const char* last = line.data() + (line.size() - pattern.length);
  const char first = pattern.text[0];
  const std::size_t rest = pattern.length - 1;
  while (at <= last) {
    at = static_cast<const char*>(std::memchr(at, first, static_cast<std::size_t>(last - at) + 1));
    if (at == nullptr) return 0;
    if (std::memcmp(at + 1, pattern.text + 1, rest) == 0) return 1;
    ++at;
  }
  return 0;
}

int keep_unless_listed(std::string_view line, const PatternList& list) {
  for (int i = 0; i < list.count; ++i) {
    if (pattern_matches(line, list.patterns[i])) return 0;
  }
  return 1;
}

int keep_if_listed(std::string_view line, const PatternList& list) {
  for (int i = 0; i < list.count; ++i) {
    if (pattern_matches(line, list.patterns[i])) return 1;
  }
  return 0;
}

}  // namespace filter
