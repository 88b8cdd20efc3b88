/*
 * Checks which bytes reach the screen for a given line and how a line's glyphs are laid out in
 * rows, in the C locale and under UTF-8. Each test first makes a Locale, because render_line asks
 * the C library about characters above 127, and that object must live until the test's last call.
 * The UTF-8 tests skip themselves where C.UTF-8 is not installed. Tables pair an input with its
 * expected result, and the name is printed to tell which entry failed.
 */
#include "reader/safe_text.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

namespace reader {
namespace {

// Sets LC_CTYPE for one test and puts the earlier one back.
class Locale {
 public:
  // The name is copied into a string before the body runs, because the next setlocale call may
  // overwrite what the returned pointer shows.
  explicit Locale(const char* name) : saved_(std::setlocale(LC_CTYPE, nullptr)) {
    // A locale that is not installed gives null and leaves the current one in force.
    ok_ = std::setlocale(LC_CTYPE, name) != nullptr;
  }
  ~Locale() { std::setlocale(LC_CTYPE, saved_.c_str()); }
  bool ok() const { return ok_; }

 private:
  std::string saved_;
  bool ok_ = false;
};

struct Case {
  const char* name;
  // A std::string carries its own length, so a line can hold a NUL.
  std::string line;
  std::string shown;
};

TEST(SafeLine, ControlBytesOverstrikeAndTabsInTheCLocale) {
  Locale c("C");
  // The NUL case passes its length of 6, or the string would end at the NUL. In the bold case each
  // backspace replaces the glyph before it by the same letter, so 12 bytes give four glyphs. A
  // backspace at either end of a line lacks one half of its pair and shows as ^H.
  const Case cases[] = {
      {"plain text and its CR LF", "Hello, world\r\n", "Hello, world"},
      {"escape sequence", "\x1b[2Jgone?", "^[[2Jgone?"},
      {"bell, NUL and DEL", std::string("a\x07z\0y\x7f", 6), "a^Gz^@y^?"},
      {"lone CR inside a line", "over\rwrite\r\n", "over^Mwrite"},
      {"bold by overstrike", "b\bbo\bol\bld\bd", "bold"},
      {"underline before the letter", "_\bu_\bn", "un"},
      {"underline after the letter", "u\b_n\b_", "un"},
      {"backspace with nothing to strike", "\bstart end\b", "^Hstart end^H"},
      {"tab to the next stop of 8", "a\tb\tc", "a       b       c"},
      {"byte above 127", "caf\xe9 \xc3\xa9", "caf\\xE9 \\xC3\\xA9"},
  };
  for (const Case& c : cases) EXPECT_EQ(safe_line(c.line), c.shown) << c.name;
}

TEST(SafeLine, Utf8UnderAUtf8Locale) {
  Locale utf8("C.UTF-8");
  if (!utf8.ok()) GTEST_SKIP() << "no C.UTF-8 locale";
  // An incomplete sequence is escaped one byte at a time, and decoding starts afresh at the next
  // byte, so E2 82 gives two escapes. U+009B decodes but is not printable, so its two bytes are
  // escaped as well.
  const Case cases[] = {
      {"valid UTF-8 as it is", "K\xc3\xb6ln \xe2\x82\xac", "K\xc3\xb6ln \xe2\x82\xac"},
      {"a Latin-1 byte is no UTF-8", "caf\xe9!", "caf\\xE9!"},
      {"a sequence cut short", "ab\xe2\x82", "ab\\xE2\\x82"},
      {"C1 control as UTF-8", "x\xc2\x9bq", "x\\xC2\\x9Bq"},
      {"overstrike of a UTF-8 letter", "\xc3\xb6\b\xc3\xb6", "\xc3\xb6"},
      // This character is newer than the C library's tables, so curses would draw it as a blank.
      {"an emoji of Unicode 15", "\xf0\x9f\xab\xa8!", "\\xF0\\x9F\\xAB\\xA8!"},
  };
  for (const Case& c : cases) EXPECT_EQ(safe_line(c.line), c.shown) << c.name;

  std::vector<Glyph> glyphs;
  render_line("\xe6\x97\xa5\xe6\x9c\xac", &glyphs);  // two wide characters
  EXPECT_EQ(glyphs_width(glyphs), 4);
  // A wide character is never split over two rows.
  EXPECT_EQ(fit_line(glyphs, 3, true), (std::vector<std::string>{"\xe6\x97\xa5", "\xe6\x9c\xac"}));
}

TEST(FitLine, WrapsOrCutsWithAMark) {
  Locale c("C");
  std::vector<Glyph> glyphs;
  render_line("abcdefghij\x01", &glyphs);  // 12 columns
  // There is no blank to break at, so the rows are simply filled; ^A is one glyph and moves down
  // whole.
  EXPECT_EQ(fit_line(glyphs, 5, true), (std::vector<std::string>{"abcde", "fghij", "^A"}));
  // The 12 columns exceed 5, so one column is kept for the mark and four letters are left.
  EXPECT_EQ(fit_line(glyphs, 5, false), (std::vector<std::string>{"abcd$"}));
  // A line that fits exactly needs no mark and may use the last column.
  EXPECT_EQ(fit_line(glyphs, 12, false), (std::vector<std::string>{"abcdefghij^A"}));
  // The cut never splits an escape: ^A would need columns 11 and 12.
  EXPECT_EQ(fit_line(glyphs, 11, false), (std::vector<std::string>{"abcdefghij$"}));
  // An escape wider than a narrow screen goes on over the rows.
  render_line("a\xe9", &glyphs);
  // The escape takes 4 columns on a screen of 3, so it is laid out as four pieces of one column:
  // two join the "a" and two go below.
  EXPECT_EQ(fit_line(glyphs, 3, true), (std::vector<std::string>{"a\\x", "E9"}));
  render_line("", &glyphs);
  // No glyphs still give one row, so an empty line keeps its place on the screen.
  EXPECT_EQ(fit_line(glyphs, 5, true), (std::vector<std::string>{""}));
}

TEST(GlyphWidth, ColumnsAsTheTerminalGivesThem) {
  Locale utf8("C.UTF-8");
  if (!utf8.ok()) GTEST_SKIP() << "no C.UTF-8 locale";
  struct Width {
    const char* name;
    std::string line;
    int columns;
  };
  // Widths are summed character by character, with no joining into clusters: two emoji around a
  // joiner count 2 + 0 + 2, and a flag's two indicators 1 + 1.
  const Width widths[] = {
      {"rocket, an emoji of Unicode 6", "\xf0\x9f\x9a\x80", 2},
      {"hot beverage, wide since Unicode 9", "\xe2\x98\x95", 2},
      {"an ideograph and a full-width letter", "\xe6\x97\xa5\xef\xbc\xa1", 4},
      {"e and a combining acute", "e\xcc\x81", 1},
      {"a zero-width joiner between two emoji", "\xf0\x9f\x91\xa8\xe2\x80\x8d\xf0\x9f\x91\xa9", 4},
      {"a heart and its emoji variation selector", "\xe2\x9d\xa4\xef\xb8\x8f", 1},
      {"a regional indicator pair (a flag)", "\xf0\x9f\x87\xa9\xf0\x9f\x87\xaa", 2},
      {"Hangul syllable", "\xed\x95\x9c", 2},
      {"a zero-width space",
       "a\xe2\x80\x8b"
       "b",
       2},
  };
  std::vector<Glyph> glyphs;
  for (const Width& w : widths) {
    render_line(w.line, &glyphs);
    EXPECT_EQ(glyphs_width(glyphs), w.columns) << w.name;
    // Characters of no width must also pass through as they are, not as escapes.
    EXPECT_EQ(safe_line(w.line), w.line) << w.name;
  }
  // A row of rockets holds half as many as the screen has columns.
  std::string rockets;
  for (int i = 0; i < 10; ++i) rockets += "\xf0\x9f\x9a\x80";
  render_line(rockets, &glyphs);
  // Four rockets fill 8 of the 9 columns and a fifth would need two more, so ten rockets give rows
  // of 4, 4 and 2.
  std::vector<std::string> rows = fit_line(glyphs, 9, true);
  ASSERT_EQ(rows.size(), 3u);
  // The size counts bytes, and a rocket is four bytes in UTF-8.
  EXPECT_EQ(rows[0].size(), 4u * 4);
  EXPECT_EQ(fit_line(glyphs, 9, false)[0].size(), 4u * 4 + 1);  // four and the '$'
}

TEST(FitLine, WrapsAtBlanksAndBreaksOnlyAWordWiderThanTheRow) {
  Locale utf8("C.UTF-8");
  if (!utf8.ok()) GTEST_SKIP() << "no C.UTF-8 locale";
  struct Wrap {
    const char* name;
    std::string line;
    int columns;
    std::vector<std::string> rows;
  };
  // A blank that still fits stays at the end of its row, as in "the quick ", which is exactly 10
  // columns; blanks that would start a continued row are skipped. In "a bcdefghijklm" the long
  // word first moves to a new row and is broken only there, because it has 12 letters for 10
  // columns.
  const Wrap wraps[] = {
      {"words fit", "the quick brown fox", 10, {"the quick ", "brown fox"}},
      {"a word moves to the next row whole", "jumps over", 8, {"jumps ", "over"}},
      {"the blank at the break is dropped", "hello world", 5, {"hello", "world"}},
      {"blanks at the break are not carried", "hello     world", 7, {"hello  ", "world"}},
      {"a word wider than the row is broken", "abcdefghijklmno", 10, {"abcdefghij", "klmno"}},
      {"a long word after a short one", "a bcdefghijklm", 10, {"a ", "bcdefghijk", "lm"}},
      {"the first row keeps its indent", "    indented text", 12, {"    indented", "text"}},
      {"a line that fits", "short", 10, {"short"}},
      {"wide characters break between words",
       "\xe6\x97\xa5\xe6\x9c\xac \xe8\xaa\x9e",
       5,
       {"\xe6\x97\xa5\xe6\x9c\xac ", "\xe8\xaa\x9e"}},
      {"a tab is a blank to break at", "ab\tcdefghij", 10, {"ab      ", "cdefghij"}},
      {"an escape is a part of a word", "word\x01word xy", 10, {"word^Aword", "xy"}},
  };
  std::vector<Glyph> glyphs;
  for (const Wrap& w : wraps) {
    render_line(w.line, &glyphs);
    EXPECT_EQ(fit_line(glyphs, w.columns, true), w.rows) << w.name;
  }
}

TEST(FitLine, CutLinesScrollSideways) {
  Locale utf8("C.UTF-8");
  if (!utf8.ok()) GTEST_SKIP() << "no C.UTF-8 locale";
  std::vector<Glyph> glyphs;
  render_line("0123456789abcdefghij", &glyphs);
  EXPECT_EQ(fit_line(glyphs, 8, false, 0), (std::vector<std::string>{"0123456$"}));
  EXPECT_EQ(fit_line(glyphs, 8, false, 10), (std::vector<std::string>{"abcdefg$"}));
  // From column 12 exactly 8 of the 20 columns are left, so the mark disappears.
  EXPECT_EQ(fit_line(glyphs, 8, false, 12), (std::vector<std::string>{"cdefghij"}));
  EXPECT_EQ(fit_line(glyphs, 8, false, 30), (std::vector<std::string>{""}));
  // A wide character cut by the left edge shows as a blank.
  render_line("a\xe6\x97\xa5\xe6\x9c\xac", &glyphs);
  // The first wide character covers columns 1 and 2, so a view from column 2 holds only its right
  // half.
  EXPECT_EQ(fit_line(glyphs, 8, false, 2), (std::vector<std::string>{" \xe6\x9c\xac"}));
}

TEST(SafeText, EveryLineOfAMessage) {
  Locale c("C");
  // The last line gains an LF that the input did not have.
  EXPECT_EQ(safe_text("one\r\n\x1b]0;title\x07\r\nlast"), "one\n^[]0;title^G\nlast\n");
}

}  // namespace
}  // namespace reader
