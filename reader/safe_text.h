// Turns a message's bytes into what the screen may show, so that no byte that could move the
// terminal's cursor or change its state reaches the terminal. A control byte shows as ^X (DEL as
// ^?), a backspace between two characters as the character the pair strikes (the typewriter's bold
// and underline), a tab as blanks up to the next stop of 8, and a byte above 127 as the locale
// shows it when it is part of a printable character there (valid UTF-8 under a UTF-8 locale), else
// as \xNN.
#ifndef CORVANE_READER_SAFE_TEXT_H
#define CORVANE_READER_SAFE_TEXT_H

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace reader {

constexpr int kTabStop = 8;

// A glyph is one character cell group on the screen: the bytes to write and the columns they take
// (an escape such as ^X takes two, and so does a wide character).
struct Glyph {
  std::string bytes;
  int width = 1;
};

// Turns one line into glyphs by the locale of LC_CTYPE as the program set it; the line end (LF or
// CR LF) is dropped.
void render_line(std::string_view line, std::vector<Glyph>* glyphs);

// Returns the same line as one safe text.
std::string safe_line(std::string_view line);

// Returns the columns that the glyphs take.
int glyphs_width(const std::vector<Glyph>& glyphs);

// Cuts the glyphs into screen rows of at most `columns` columns, either wrapped or cut. Wrapped
// gives every row, broken at blanks; a word wider than a row is broken where the row ends, and a
// wide character is never split. Cut gives one row holding the columns from `from_column` on, with
// '$' in its last column when the line goes on past the row. There is always at least one row.
std::vector<std::string> fit_line(const std::vector<Glyph>& glyphs, int columns, bool wrap,
                                  int from_column = 0);

// Makes each line of a text (LF or CR LF) safe and joins them with LF.
std::string safe_text(std::string_view text);

}  // namespace reader

#endif
