// A small terminal emulator for the tests of full-screen programs: it takes the
// bytes a program writes to its terminal and gives the screen's text. It
// follows the ANSI/VT100 sequences that curses sends for the terminal types
// vt100 and xterm: cursor moves, erasing, scrolling regions, inserting and
// deleting lines and characters, auto-margins with the deferred wrap. It reads
// attributes, modes and character sets and drops them. UTF-8 characters take
// one cell.
#ifndef CORVANE_TESTKIT_TERMINAL_SCREEN_H
#define CORVANE_TESTKIT_TERMINAL_SCREEN_H

#include <string>
#include <string_view>
#include <vector>

namespace testkit {

class TerminalScreen {
 public:
  TerminalScreen(int rows, int columns);

  void feed(std::string_view bytes);
  // Sets a new window size; the text that fits stays.
  void resize(int rows, int columns);

  int rows() const { return rows_; }
  int columns() const { return columns_; }
  // Returns a row's text without the blanks at its end.
  std::string row(int r) const;
  // Returns every row, each ended by a line feed.
  std::string text() const;
  bool contains(std::string_view text) const;

 private:
  void put(const std::string& cell);
  void line_feed();
  void scroll_up(int top, int bottom, int count);
  void scroll_down(int top, int bottom, int count);
  void control_sequence(char final, const std::string& params);
  void escape(char c);
  int param(std::size_t index, int fallback) const;
  void clamp();

  int rows_, columns_;
  std::vector<std::vector<std::string>> cells_;
  int row_ = 0, column_ = 0;
  bool wrap_pending_ = false;
  int top_ = 0, bottom_;  // scrolling region, inclusive
  int saved_row_ = 0, saved_column_ = 0;
  std::string last_;  // the last character put, for a repeat

  // These hold the sequence being read.
  enum class State { kText, kEscape, kCharset, kCsi, kOsc, kUtf8 } state_ = State::kText;
  std::string sequence_;
  std::vector<int> params_;
  int utf8_left_ = 0;
};

}  // namespace testkit

#endif
