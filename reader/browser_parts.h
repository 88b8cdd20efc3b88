// This header holds what the parts of the full-screen reader (browser*.cc) share: the widths of the
// lists' columns, rows cut or filled to a width, and the keys that mean the same on every screen.
// It is internal to reader/.
#ifndef CORVANE_READER_BROWSER_PARTS_H
#define CORVANE_READER_BROWSER_PARTS_H

#include <string>
#include <vector>

#include "reader/browser.h"

namespace reader::browser_parts {

inline constexpr int kSummaryDateWidth = 16;
inline constexpr std::size_t kIndentMax = 12;
inline constexpr int kReplyToWidth = 24;

// Cuts safe text to the width (without a mark).
inline std::string cut_to(const std::string& safe, int columns) {
  std::vector<Glyph> glyphs;
  render_line(safe, &glyphs);
  std::string out;
  int used = 0;
  for (const Glyph& g : glyphs) {
    if (used + g.width > columns) break;
    out += g.bytes;
    used += g.width;
  }
  return out;
}

// Fills safe text with blanks to the width, for a bar.
inline std::string bar(const std::string& safe, int columns) {
  std::string out = cut_to(safe, columns);
  std::vector<Glyph> glyphs;
  render_line(out, &glyphs);
  int used = glyphs_width(glyphs);
  if (used < columns) out.append(static_cast<std::size_t>(columns - used), ' ');
  return out;
}

// Fills safe text with blanks to the width counted in columns (a wide character takes two, a
// combining mark none); longer text is kept whole.
inline std::string padded(std::string text, std::size_t width) {
  std::vector<Glyph> glyphs;
  render_line(text, &glyphs);
  const std::size_t used = static_cast<std::size_t>(glyphs_width(glyphs));
  if (used < width) text.append(width - used, ' ');
  return text;
}

inline Outcome leaving() {
  Outcome outcome;
  outcome.quit = true;
  return outcome;
}

inline bool is_up(int key) { return key == kKeyUp || key == 'k'; }
inline bool is_down(int key) { return key == kKeyDown || key == 'j'; }
inline bool is_open(int key) { return key == kKeyEnter || key == kKeyRight || key == 'l'; }
inline bool is_back(int key) {
  return key == 'q' || key == kKeyLeft || key == '<' || key == kKeyBackspace;
}

}  // namespace reader::browser_parts

#endif
