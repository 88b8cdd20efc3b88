#include "reader/safe_text.h"

#include <algorithm>
#include <cwchar>
#include <cwctype>

#include "platform/char_width.h"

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

// Measures the character at the start of `rest` that the locale can show: its byte count and
// columns, or 0 bytes when the locale shows none there.
std::size_t locale_char(std::string_view rest, int* columns) {
  std::mbstate_t state{};
  wchar_t w = 0;
  std::size_t n = std::mbrtowc(&w, rest.data(), rest.size(), &state);
  if (n == 0 || n == static_cast<std::size_t>(-1) || n == static_cast<std::size_t>(-2)) return 0;
  if (w < 0x80 || !std::iswprint(static_cast<std::wint_t>(w))) return 0;
  // The columns are the C library's, as curses draws them, because a table of our own would make
  // the screen's rows disagree with what curses writes.
  const int width = platform::char_columns(static_cast<char32_t>(w));
  if (width < 0) return 0;
  *columns = width;
  return n;
}

// Reads the next glyph of the line at `at`, which is a character of the text (not a backspace or
// tab); `plain` tells whether a backspace may strike it.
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
        // _ BS x and x BS _ underline x; x BS x (or any other pair) shows the second character.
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

namespace {

// A piece of a row is a glyph, or one column of an escape or tab that is wider than the screen and
// goes on over the rows.
struct Piece {
  std::string_view bytes;
  int width = 1;
  bool blank = false;
};

std::vector<Piece> pieces_of(const std::vector<Glyph>& glyphs, int columns) {
  std::vector<Piece> pieces;
  pieces.reserve(glyphs.size());
  for (const Glyph& g : glyphs) {
    const bool blank = !g.bytes.empty() && g.bytes.find_first_not_of(' ') == std::string::npos;
    if (g.width > columns && static_cast<int>(g.bytes.size()) == g.width) {
      for (std::size_t i = 0; i < g.bytes.size(); ++i)
        pieces.push_back(Piece{std::string_view(g.bytes).substr(i, 1), 1, blank});
    } else {
      pieces.push_back(Piece{g.bytes, g.width, blank});
    }
  }
  return pieces;
}

// Breaks rows at blanks: a word that does not fit goes to the next row whole, and only a word wider
// than a row is broken where the row ends. The blanks where a row was broken are not carried to the
// next row.
std::vector<std::string> wrapped_rows(const std::vector<Piece>& pieces, int columns) {
  std::vector<std::string> rows;
  std::size_t start = 0;                 // the row's first piece
  std::size_t word = std::string::npos;  // where the row's last word starts, after a blank
  bool continued = false;                // the row goes on from the one before
  int used = 0;
  auto close = [&](std::size_t end) {
    std::string row;
    for (std::size_t k = start; k < end; ++k) row += pieces[k].bytes;
    rows.push_back(std::move(row));
    start = end;
    word = std::string::npos;
    continued = true;
    used = 0;
  };
  std::size_t i = 0;
  while (i < pieces.size()) {
    const Piece& p = pieces[i];
    if (continued && used == 0 && p.blank) {
      start = ++i;
      continue;
    }
    if (used + p.width <= columns || used == 0) {
      used += p.width;
      ++i;
      if (p.blank) word = i;
      continue;
    }
    if (p.blank) {
      close(i);
    } else if (word != std::string::npos && word > start) {
      close(word);
      i = start;  // the word is laid again on the new row
    } else {
      close(i);
    }
  }
  if (start < pieces.size() || rows.empty()) close(pieces.size());
  return rows;
}

}  // namespace

std::vector<std::string> fit_line(const std::vector<Glyph>& glyphs, int columns, bool wrap,
                                  int from_column) {
  if (columns < 2) columns = 2;
  if (wrap) return wrapped_rows(pieces_of(glyphs, columns), columns);
  const int total = glyphs_width(glyphs);
  if (from_column < 0) from_column = 0;
  // A cut line keeps its last column for the mark that says it goes on.
  const bool goes_on = total - from_column > columns;
  const int limit = goes_on ? columns - 1 : columns;
  std::string row;
  int column = 0;  // of the line, where the next glyph starts
  int used = 0;
  for (const Glyph& g : glyphs) {
    const int start = column;
    column += g.width;
    if (column <= from_column) continue;
    if (start < from_column) {
      // A glyph cut by the left edge shows as blanks for the columns it has left.
      const int left = std::min(column - from_column, limit - used);
      row.append(static_cast<std::size_t>(left), ' ');
      used += left;
      continue;
    }
    if (used + g.width > limit) break;
    row += g.bytes;
    used += g.width;
  }
  if (goes_on) row += '$';
  return {row};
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
