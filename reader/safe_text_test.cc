/*
 * Checks how single lines turn into safe text and glyphs, how glyphs are cut into screen rows, and
 * how a whole message is made safe. What a byte above 127 shows as depends on LC_CTYPE, so each
 * test sets its locale first through a guard that restores the earlier one.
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
  // setlocale returns storage that its next call may overwrite, so the name is copied into saved_
  // before the locale changes. ok_ is false when the system lacks the locale, and the earlier one
  // then stays in force.
  explicit Locale(const char* name) : saved_(std::setlocale(LC_CTYPE, nullptr)) {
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
  std::string line;
  std::string shown;
};

TEST(SafeLine, ControlBytesOverstrikeAndTabsInTheCLocale) {
  Locale c("C");
  // The length 6 is given because one text holds a NUL, where a plain literal would end.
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
  // U+009B is well-formed UTF-8 but not printable, so each of its bytes is escaped, like the two
  // of the sequence cut short.
  const Case cases[] = {
      {"valid UTF-8 as it is", "K\xc3\xb6ln \xe2\x82\xac", "K\xc3\xb6ln \xe2\x82\xac"},
      {"a Latin-1 byte is no UTF-8", "caf\xe9!", "caf\\xE9!"},
      {"a sequence cut short", "ab\xe2\x82", "ab\\xE2\\x82"},
      {"C1 control as UTF-8", "x\xc2\x9bq", "x\\xC2\\x9Bq"},
      {"overstrike of a UTF-8 letter", "\xc3\xb6\b\xc3\xb6", "\xc3\xb6"},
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
  EXPECT_EQ(fit_line(glyphs, 5, true), (std::vector<std::string>{"abcde", "fghij", "^A"}));
  EXPECT_EQ(fit_line(glyphs, 5, false), (std::vector<std::string>{"abcd$"}));
  EXPECT_EQ(fit_line(glyphs, 12, false), (std::vector<std::string>{"abcdefghij^A"}));
  // An escape is never split by the cut: ^A would need columns 11 and 12.
  EXPECT_EQ(fit_line(glyphs, 11, false), (std::vector<std::string>{"abcdefghij$"}));
  // An escape wider than a narrow screen goes on over the rows.
  render_line("a\xe9", &glyphs);
  // The escape takes 4 columns and the row 3, so its bytes are placed one by one: \x fits beside
  // a, and E9 goes on below.
  EXPECT_EQ(fit_line(glyphs, 3, true), (std::vector<std::string>{"a\\x", "E9"}));
  render_line("", &glyphs);
  EXPECT_EQ(fit_line(glyphs, 5, true), (std::vector<std::string>{""}));
}

TEST(SafeText, EveryLineOfAMessage) {
  Locale c("C");
  // The last line gets an LF though the message has none there.
  EXPECT_EQ(safe_text("one\r\n\x1b]0;title\x07\r\nlast"), "one\n^[]0;title^G\nlast\n");
}

}  // namespace
}  // namespace reader
