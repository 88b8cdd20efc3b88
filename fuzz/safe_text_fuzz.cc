// This target runs the reader's safe text over any line, in the C locale and in
// a UTF-8 one: nothing that reaches the terminal may move its cursor or change
// its state. In the C locale every byte shown is printable ASCII; in UTF-8 the
// text is valid UTF-8 without a C0 or C1 control. Each glyph's width is the
// columns its text takes, wrapped rows hold the whole line in order (except the
// blanks where a row was broken) and fit their width, and a cut row fits too,
// from any column on.
#include <clocale>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/scratch.h"
#include "reader/safe_text.h"

namespace {

// Decodes valid UTF-8 into its code points, and returns false for any other
// text.
bool decode_utf8(const std::string& text, std::vector<std::uint32_t>* points) {
  points->clear();
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    int more = c < 0x80             ? 0
               : (c & 0xE0) == 0xC0 ? 1
               : (c & 0xF0) == 0xE0 ? 2
               : (c & 0xF8) == 0xF0 ? 3
                                    : -1;
    if (more < 0 || text.size() - i <= static_cast<std::size_t>(more)) return false;
    std::uint32_t point = more == 0 ? c : c & (0x3F >> more);
    for (int k = 1; k <= more; ++k) {
      const unsigned char next = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
      if ((next & 0xC0) != 0x80) return false;
      point = point << 6 | (next & 0x3F);
    }
    points->push_back(point);
    i += static_cast<std::size_t>(more) + 1;
  }
  return true;
}

// True when `rows` is `shown` with none but blanks left out.
bool same_but_blanks(const std::string& rows, const std::string& shown) {
  std::size_t i = 0;
  for (char c : rows) {
    while (i < shown.size() && shown[i] != c && shown[i] == ' ') ++i;
    if (i == shown.size() || shown[i] != c) return false;
    ++i;
  }
  return shown.find_first_not_of(' ', i) == std::string::npos;
}

void check_rows(const std::vector<reader::Glyph>& glyphs, const std::string& shown) {
  for (int columns : {1, 2, 3, 7, 80}) {
    const int fit = columns < 2 ? 2 : columns;
    std::string joined;
    for (const std::string& row : reader::fit_line(glyphs, columns, true)) {
      std::vector<reader::Glyph> again;
      reader::render_line(row, &again);
      if (reader::glyphs_width(again) > fit) fuzz::fail("a wrapped row is wider than the screen");
      joined += row;
    }
    if (!same_but_blanks(joined, shown)) fuzz::fail("the wrapped rows are not the line");
    for (int from : {0, 1, 5, 40}) {
      std::vector<std::string> cut = reader::fit_line(glyphs, columns, false, from);
      std::vector<reader::Glyph> again;
      reader::render_line(cut.at(0), &again);
      if (cut.size() != 1 || reader::glyphs_width(again) > fit)
        fuzz::fail("a cut line is wider than the screen");
    }
  }
}

void check(std::string_view line, bool utf8) {
  std::vector<reader::Glyph> glyphs;
  reader::render_line(line, &glyphs);
  std::string shown;
  for (const reader::Glyph& g : glyphs) {
    if (g.bytes.empty() || g.width < 0) fuzz::fail("an empty glyph");
    shown += g.bytes;
  }
  if (shown != reader::safe_line(line)) fuzz::fail("the glyphs are not the safe line");
  if (!utf8) {
    for (unsigned char c : shown) {
      if (c < 0x20 || c >= 0x7F) fuzz::fail("a byte that is not printable ASCII is shown");
    }
    if (reader::glyphs_width(glyphs) != static_cast<int>(shown.size()))
      fuzz::fail("ASCII glyphs take other than a column a byte");
  } else {
    std::vector<std::uint32_t> points;
    if (!decode_utf8(shown, &points)) fuzz::fail("the shown text is no valid UTF-8");
    for (std::uint32_t p : points) {
      if (p < 0x20 || (p >= 0x7F && p < 0xA0)) fuzz::fail("a control character is shown");
    }
  }
  check_rows(glyphs, shown);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view line(reinterpret_cast<const char*>(data), size);
  std::setlocale(LC_CTYPE, "C");
  check(line, false);
  if (std::setlocale(LC_CTYPE, "C.UTF-8") != nullptr) check(line, true);
  return 0;
}
