#include "reader/safe_text.h"

#include <cwchar>
#include <cwctype>

namespace reader {
namespace {

constexpr char kBackspace = '\b';
constexpr char kHexDigits[] = "0123456789ABCDEF";

bool is_control(unsigned char c) { return c < 0x20 || c == 0x7F; }

Glyph caret_glyph(unsigned char c) {
  Glyph g;
  g.bytes = {'^', static_cast<char>(c == 0x7F ? '?' : c + '@')};
  g.width = 2;
  return g;
}

Glyph hex_glyph(unsigned char c) {
  Glyph g;
  g.bytes = {'\\', 'x', kHexDigits[c >> 4], kHexDigits[c & 0xF]};
  g.width = 4;
  return g;
}

// Columns of a printable wide character: two for the wide East Asian
// ranges, none for combining marks, else one.
int char_columns(wchar_t w) {
  const unsigned long c = static_cast<unsigned long>(w);
  if ((c >= 0x0300 && c <= 0x036F) || (c >= 0x1AB0 && c <= 0x1AFF) ||
      (c >= 0x20D0 && c <= 0x20FF) || (c >= 0xFE20 && c <= 0xFE2F) || c == 0x200B)
    return 0;
  if ((c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) ||
      (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
      (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
      (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x1F300 && c <= 0x1F64F) ||
      (c >= 0x1F900 && c <= 0x1F9FF) || (c >= 0x20000 && c <= 0x3FFFD))
    return 2;
  return 1;
}

// The character at the start of `rest` that the locale can show: its byte
// count and columns, or 0 bytes when it shows none there.
std::size_t locale_char(std::string_view rest, int* columns) {
  std::mbstate_t state{};
  wchar_t w = 0;
  std::size_t n = std::mbrtowc(&w, rest.data(), rest.size(), &state);
  if (n == 0 || n == static_cast<std::size_t>(-1) || n == static_cast<std::size_t>(-2)) return 0;
  if (w < 0x80 || !std::iswprint(static_cast<std::wint_t>(w))) return 0;
  *columns = char_columns(w);
  return n;
}

// The next glyph of the line at `at`, a character of the text (not a
// backspace or tab); `plain` tells whether it is one a backspace may strike.
Glyph next_glyph(std::string_view line, std::size_t* at, bool* plain) {
  const unsigned char c = static_cast<unsigned char>(line[*at]);
  *plain = false;
  if (is_control(c)) {
    ++*at;
    return caret_glyph(c);
  }
  if (c < 0x80) {
    ++*at;
    *plain = true;
    return Glyph{std::string(1, static_cast<char>(c)), 1};
  }
  int columns = 1;
  std::size_t n = locale_char(line.substr(*at), &columns);
  if (n == 0) {
    ++*at;
    return hex_glyph(c);
  }
  Glyph g{std::string(line.substr(*at, n)), columns};
  *at += n;
  *plain = true;
  return g;
}

}  // namespace

void render_line(std::string_view line, std::vector<Glyph>* glyphs) {
  glyphs->clear();
  if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  int column = 0;
  bool last_plain = false;  // the glyph before may be struck by a backspace
  std::size_t at = 0;
  while (at < line.size()) {
    const char c = line[at];
    if (c == '\t') {
      int blanks = kTabStop - column % kTabStop;
      glyphs->push_back(Glyph{std::string(static_cast<std::size_t>(blanks), ' '), blanks});
      column += blanks;
      ++at;
      last_plain = false;
      continue;
    }
    if (c == kBackspace && last_plain && at + 1 < line.size() && line[at + 1] != kBackspace &&
        line[at + 1] != '\t') {
      std::size_t after = at + 1;
      bool plain = false;
      Glyph struck = next_glyph(line, &after, &plain);
      if (plain) {
        // _ BS x and x BS _ underline x; x BS x (or any pair) shows the second.
        Glyph& before = glyphs->back();
        if (struck.bytes == "_") struck = before;
        column += struck.width - before.width;
        before = struck;
        at = after;
        continue;
      }
    }
    bool plain = false;
    Glyph g = next_glyph(line, &at, &plain);
    column += g.width;
    glyphs->push_back(std::move(g));
    last_plain = plain;
  }
}

std::string safe_line(std::string_view line) {
  std::vector<Glyph> glyphs;
  render_line(line, &glyphs);
  std::string out;
  for (const Glyph& g : glyphs) out += g.bytes;
  return out;
}

int glyphs_width(const std::vector<Glyph>& glyphs) {
  int width = 0;
  for (const Glyph& g : glyphs) width += g.width;
  return width;
}

std::vector<std::string> fit_line(const std::vector<Glyph>& glyphs, int columns, bool wrap) {
  if (columns < 2) columns = 2;
  if (!wrap) {
    const int total = glyphs_width(glyphs);
    // A cut line keeps its last column for the mark that it goes on.
    const int limit = total > columns ? columns - 1 : columns;
    std::string row;
    int used = 0;
    for (const Glyph& g : glyphs) {
      if (used + g.width > limit) break;
      row += g.bytes;
      used += g.width;
    }
    if (total > columns) row += '$';
    return {row};
  }
  std::vector<std::string> rows(1);
  int used = 0;
  auto place = [&](std::string_view bytes, int width) {
    if (used + width > columns) {
      rows.emplace_back();
      used = 0;
    }
    rows.back() += bytes;
    used += width;
  };
  for (const Glyph& g : glyphs) {
    // An escape or a tab wider than the screen (all ASCII, a column a
    // byte) goes on over the rows.
    if (g.width > columns && static_cast<int>(g.bytes.size()) == g.width) {
      for (std::size_t i = 0; i < g.bytes.size(); ++i)
        place(std::string_view(g.bytes).substr(i, 1), 1);
    } else {
      place(g.bytes, g.width);
    }
  }
  return rows;
}

std::string safe_text(std::string_view text) {
  std::string out;
  std::vector<Glyph> glyphs;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    std::size_t next = end == std::string_view::npos ? text.size() : end + 1;
    render_line(text.substr(at, next - at), &glyphs);
    for (const Glyph& g : glyphs) out += g.bytes;
    out += '\n';
    at = next;
  }
  return out;
}

}  // namespace reader
