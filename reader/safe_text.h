// A message's bytes as the screen may show them: no byte reaches the
// terminal that could move its cursor or change its state. A control byte
// shows as ^X (DEL as ^?), a backspace between two characters as the
// character the pair strikes (the typewriter's bold and underline), a tab
// as blanks to the next stop of 8, and a byte above 127 as the locale shows
// it when it is part of a printable character there (valid UTF-8 under a
// UTF-8 locale), else as \xNN.
#ifndef CORVANE_READER_SAFE_TEXT_H
#define CORVANE_READER_SAFE_TEXT_H

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace reader {

constexpr int kTabStop = 8;

// One character cell group on the screen: the bytes to write and the
// columns they take (an escape such as ^X takes two, a wide character two).
struct Glyph {
  std::string bytes;
  int width = 1;
};

// Turns one line (its line end, LF or CR LF, is dropped) into glyphs, by
// the locale of LC_CTYPE as the program set it.
void render_line(std::string_view line, std::vector<Glyph>* glyphs);

// The same line as one safe text.
std::string safe_line(std::string_view line);

// Columns the glyphs take.
int glyphs_width(const std::vector<Glyph>& glyphs);

// The glyphs cut into screen rows of at most `columns` columns: wrapped
// (every row, broken at blanks, a word wider than a row broken where the
// row ends, a wide character never split) or cut (one row: the columns
// from `from_column` on, its last column '$' when the line goes on past
// the row). At least one row.
std::vector<std::string> fit_line(const std::vector<Glyph>& glyphs, int columns, bool wrap,
                                  int from_column = 0);

// The lines of a text (LF or CR LF), each made safe, joined with LF.
std::string safe_text(std::string_view text);

}  // namespace reader

#endif
