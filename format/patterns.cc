#include "format/patterns.h"

#include <algorithm>
#include <cstring>

namespace format {

Pattern make_pattern(const char* text) {
  Pattern pattern;
  pattern.text = text;
  pattern.length = std::strlen(text);
  pattern.wildcard = std::strpbrk(text, "*?") != nullptr;
  return pattern;
}

int load_pattern_list(const char* file_name, PatternList* list) {
  int count = shared::load_lines(file_name, list->lines, kListSlots, true);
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
    return shared::wildcard_match(line, pattern.text);
  }
  if (pattern.length == 0) return 1;
  if (pattern.length > line.size()) return 0;
  // Candidates are found by the first byte (memchr runs a word at a time) and
  // then the rest is compared, which is cheaper than a general search on lines
  // this short.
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

BlockScan::BlockScan(const PatternList& list) {
  for (int i = 0; i < list.count; ++i) {
    const Pattern& p = list.patterns[i];
    if (p.wildcard) {
      wildcards_.push_back(&p);
    } else if (p.length == 0) {
      every_line_ = true;
    } else {
      needles_.push_back({&p, 0});
    }
  }
}

void BlockScan::scan(std::string_view block) {
  hits_.clear();
  next_hit_ = 0;
  if (every_line_ || block.empty()) return;
  // Each pattern is searched for by the byte that the text holds least often,
  // judged on the first block, because a search by it stops at few false
  // candidates.
  if (!probes_chosen_) {
    std::size_t count[256] = {};
    for (unsigned char c : block) ++count[c];
    for (Needle& n : needles_) {
      for (std::size_t i = 1; i < n.pattern->length; ++i) {
        if (count[static_cast<unsigned char>(n.pattern->text[i])] <
            count[static_cast<unsigned char>(n.pattern->text[n.probe])]) {
          n.probe = i;
        }
      }
    }
    probes_chosen_ = true;
  }
  const char* begin = block.data();
  const char* end = begin + block.size();
  for (const Needle& n : needles_) {
    const Pattern& p = *n.pattern;
    const char probe = p.text[n.probe];
    const char* at = begin + n.probe;
    while (at < end) {
      at = static_cast<const char*>(std::memchr(at, probe, static_cast<std::size_t>(end - at)));
      if (at == nullptr) break;
      const char* start = at - n.probe;
      if (static_cast<std::size_t>(end - start) >= p.length &&
          std::memcmp(start, p.text, p.length) == 0) {
        hits_.push_back({start, start + p.length});
      }
      ++at;
    }
  }
  std::sort(hits_.begin(), hits_.end(),
            [](const Hit& a, const Hit& b) { return a.start < b.start; });
}

bool BlockScan::listed(std::string_view line) {
  if (every_line_) return true;
  const char* start = line.data();
  const char* end = start + line.size();
  bool found = false;
  while (next_hit_ < hits_.size() && hits_[next_hit_].start < end) {
    // A hit that runs on past the line's end crosses into the next line.
    if (hits_[next_hit_].start >= start && hits_[next_hit_].end <= end) found = true;
    ++next_hit_;
  }
  if (found) return true;
  for (const Pattern* p : wildcards_) {
    if (pattern_matches(line, *p)) return true;
  }
  return false;
}

}  // namespace format
