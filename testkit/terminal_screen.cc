/*
 * Turns the bytes a program sends to its terminal into a grid of cells, each a string with one
 * character. feed() is a state machine whose state lives in members, so a sequence may be split
 * between two calls. It hands text to put(), short escapes to escape() and finished CSI sequences
 * to control_sequence(), and these move the cursor or edit cells_. Rows and columns count from 0
 * here but from 1 in the sequences.
 */
#include "testkit/terminal_screen.h"

#include <algorithm>
#include <cstdlib>

namespace testkit {

// A cleared screen holds this in each cell.
const std::string kBlankCell = " ";

TerminalScreen::TerminalScreen(int rows, int columns)
    : rows_(rows),
      columns_(columns),
      cells_(static_cast<std::size_t>(rows),
             std::vector<std::string>(static_cast<std::size_t>(columns), " ")),
      bottom_(rows - 1) {}

// Rows are cut or added at the foot and cells at the right, so the top left part keeps its text.
// The scrolling region becomes the whole screen again, since the old one could reach past the new
// last row.
void TerminalScreen::resize(int rows, int columns) {
  cells_.resize(static_cast<std::size_t>(rows));
  for (auto& row : cells_) row.resize(static_cast<std::size_t>(columns), " ");
  rows_ = rows;
  columns_ = columns;
  top_ = 0;
  bottom_ = rows - 1;
  clamp();
}

void TerminalScreen::clamp() {
  row_ = std::clamp(row_, 0, rows_ - 1);
  column_ = std::clamp(column_, 0, columns_ - 1);
}

std::string TerminalScreen::row(int r) const {
  std::string text;
  for (const std::string& cell : cells_[static_cast<std::size_t>(r)]) text += cell;
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

std::string TerminalScreen::text() const {
  std::string all;
  for (int r = 0; r < rows_; ++r) all += row(r) + '\n';
  return all;
}

// A wanted text that spans rows must hold the line feed text() puts after each row, and must leave
// out the blanks row() cuts from the end.
bool TerminalScreen::contains(std::string_view wanted) const {
  return text().find(wanted) != std::string::npos;
}

// Once the top row is erased, index bottom is the place where a blank row brings the rows below
// the region back to where they were. With top 1 and bottom 2, the rows a, b, c, d become a, c,
// blank, d.
void TerminalScreen::scroll_up(int top, int bottom, int count) {
  for (int i = 0; i < count; ++i) {
    cells_.erase(cells_.begin() + top);
    cells_.insert(cells_.begin() + bottom,
                  std::vector<std::string>(static_cast<std::size_t>(columns_), " "));
  }
}

void TerminalScreen::scroll_down(int top, int bottom, int count) {
  for (int i = 0; i < count; ++i) {
    cells_.erase(cells_.begin() + bottom);
    cells_.insert(cells_.begin() + top,
                  std::vector<std::string>(static_cast<std::size_t>(columns_), " "));
  }
}

// Only the region's last row scrolls. Below the region the cursor stops at the screen's last row.
void TerminalScreen::line_feed() {
  if (row_ == bottom_)
    scroll_up(top_, bottom_, 1);
  else if (row_ < rows_ - 1)
    ++row_;
}

// A character in the last column leaves the cursor there and sets wrap_pending_, so a full line
// does not wrap or scroll until more text comes. On 10 columns the tenth digit lands in column 9,
// and an x after it opens the next row.
void TerminalScreen::put(const std::string& cell) {
  if (wrap_pending_) {
    column_ = 0;
    line_feed();
    wrap_pending_ = false;
  }
  cells_[static_cast<std::size_t>(row_)][static_cast<std::size_t>(column_)] = cell;
  last_ = cell;
  if (column_ == columns_ - 1)
    wrap_pending_ = true;
  else
    ++column_;
}

// Takes 0 as not given, so that a move by 0 goes one step. J and K read params_ directly, because
// 0 is a mode of its own there.
int TerminalScreen::param(std::size_t index, int fallback) const {
  if (index >= params_.size() || params_[index] <= 0) return fallback;
  return params_[index];
}

// This switch stays whole because it is the table of the control
// sequences the emulator knows, one case for each.
void TerminalScreen::control_sequence(char final, const std::string& raw) {
  params_.clear();
  const bool private_mode = !raw.empty() && (raw[0] == '?' || raw[0] == '>');
  std::string text = private_mode ? raw.substr(1) : raw;
  std::size_t at = 0;
  // The loop also runs when at equals the size, so an empty last field still counts as 0: an empty
  // text gives {0} and "3;" gives {3, 0}.
  while (at <= text.size()) {
    std::size_t end = text.find(';', at);
    if (end == std::string::npos) end = text.size();
    params_.push_back(end > at ? std::atoi(text.substr(at, end - at).c_str()) : 0);
    at = end + 1;
  }
  if (private_mode) return;  // modes: nothing on the screen
  const int n = param(0, 1);
  const std::vector<std::string> blank(static_cast<std::size_t>(columns_), " ");
  auto& line = cells_[static_cast<std::size_t>(row_)];
  wrap_pending_ = false;
  switch (final) {
    case 'H':
    case 'f':
      row_ = param(0, 1) - 1;
      column_ = param(1, 1) - 1;
      break;
    case 'A':
      row_ -= n;
      break;
    case 'B':
      row_ += n;
      break;
    case 'C':
      column_ += n;
      break;
    case 'D':
      column_ -= n;
      break;
    case 'G':
    case '`':
      column_ = n - 1;
      break;
    case 'd':
      row_ = n - 1;
      break;
    case 'J': {
      const int mode = params_.empty() ? 0 : params_[0];
      if (mode == 0) {
        std::fill(line.begin() + column_, line.end(), kBlankCell);
        for (int r = row_ + 1; r < rows_; ++r) cells_[static_cast<std::size_t>(r)] = blank;
      } else if (mode == 1) {
        std::fill(line.begin(), line.begin() + column_ + 1, kBlankCell);
        for (int r = 0; r < row_; ++r) cells_[static_cast<std::size_t>(r)] = blank;
      } else {
        for (auto& r : cells_) r = blank;
      }
      break;
    }
    case 'K': {
      const int mode = params_.empty() ? 0 : params_[0];
      if (mode == 0) std::fill(line.begin() + column_, line.end(), kBlankCell);
      if (mode == 1) std::fill(line.begin(), line.begin() + column_ + 1, kBlankCell);
      if (mode == 2) line = blank;
      break;
    }
    case 'X':
      std::fill(line.begin() + column_, line.begin() + std::min(columns_, column_ + n), kBlankCell);
      break;
    case '@':
      for (int i = 0; i < n; ++i) {
        // Each insert is paired with a pop, so the row keeps its columns_ cells, which the
        // indexing elsewhere relies on.
        line.insert(line.begin() + column_, " ");
        line.pop_back();
      }
      break;
    case 'P':
      for (int i = 0; i < n && column_ < static_cast<int>(line.size()); ++i) {
        line.erase(line.begin() + column_);
        line.push_back(" ");
      }
      break;
    case 'L':
      if (row_ >= top_ && row_ <= bottom_) scroll_down(row_, bottom_, n);
      break;
    case 'M':
      if (row_ >= top_ && row_ <= bottom_) scroll_up(row_, bottom_, n);
      break;
    case 'S':
      scroll_up(top_, bottom_, n);
      break;
    case 'T':
      scroll_down(top_, bottom_, n);
      break;
    case 'b':
      for (int i = 0; i < n && !last_.empty(); ++i) put(last_);
      break;
    case 'r':
      top_ = param(0, 1) - 1;
      bottom_ = param(1, rows_) - 1;
      // A region needs at least two rows and must end on the screen, or the whole screen is taken.
      // On 4 rows, 2;3 gives rows 1 to 2, while 3;3 and 2;9 give 0 to 3.
      if (top_ >= bottom_ || bottom_ >= rows_) {
        top_ = 0;
        bottom_ = rows_ - 1;
      }
      row_ = 0;
      column_ = 0;
      break;
    default:
      break;  // attributes (m) and the rest change nothing that shows
  }
  clamp();
}

void TerminalScreen::escape(char c) {
  switch (c) {
    case '7':
      saved_row_ = row_;
      saved_column_ = column_;
      break;
    case '8':
      row_ = saved_row_;
      column_ = saved_column_;
      wrap_pending_ = false;
      break;
    case 'M':
      if (row_ == top_)
        scroll_down(top_, bottom_, 1);
      else if (row_ > 0)
        --row_;
      break;
    case 'D':
      line_feed();
      break;
    case 'E':
      column_ = 0;
      line_feed();
      break;
    case 'c':
      *this = TerminalScreen(rows_, columns_);
      break;
    default:
      break;  // keypad modes and the like
  }
}

// This loop stays whole because it is the emulator's one state machine:
// each byte moves it on from the state the byte before left.
void TerminalScreen::feed(std::string_view bytes) {
  for (char ch : bytes) {
    const unsigned char c = static_cast<unsigned char>(ch);
    switch (state_) {
      case State::kEscape:
        if (c == '[') {
          state_ = State::kCsi;
          sequence_.clear();
        } else if (c == ']') {
          state_ = State::kOsc;
        } else if (c == '(' || c == ')' || c == '*' || c == '+' || c == '#') {
          state_ = State::kCharset;
        } else {
          state_ = State::kText;
          escape(static_cast<char>(c));
        }
        continue;
      case State::kCharset:
        state_ = State::kText;
        continue;
      case State::kCsi:
        if (c >= 0x40 && c <= 0x7E) {
          state_ = State::kText;
          control_sequence(static_cast<char>(c), sequence_);
        } else {
          sequence_ += static_cast<char>(c);
        }
        continue;
      case State::kOsc:
        if (c == 0x07) state_ = State::kText;
        // An OSC string may also end with ESC and a backslash. The backslash then reaches
        // escape(), which ignores it.
        if (c == 0x1B) state_ = State::kEscape;
        continue;
      case State::kUtf8:
        if ((c & 0xC0) == 0x80) {
          sequence_ += static_cast<char>(c);
          if (--utf8_left_ == 0) {
            state_ = State::kText;
            put(sequence_);
          }
          continue;
        }
        // The character broke off, so a ? stands for it. The break, where the other states
        // continue, lets the byte at hand be treated below as new text or a control.
        state_ = State::kText;
        put("?");
        break;
      case State::kText:
        break;
    }
    if (c == 0x1B) {
      state_ = State::kEscape;
    } else if (c == '\r') {
      column_ = 0;
      wrap_pending_ = false;
    } else if (c == '\n' || c == 0x0B || c == 0x0C) {
      line_feed();
      wrap_pending_ = false;
    } else if (c == '\b') {
      if (column_ > 0) --column_;
      wrap_pending_ = false;
    } else if (c == '\t') {
      // Tab stops lie 8 columns apart: column 3 goes to 8, and 8 to 16. On 80 columns, 75 would
      // give 80 and is held at 79.
      column_ = std::min(columns_ - 1, (column_ / 8 + 1) * 8);
    } else if (c < 0x20 || c == 0x7F) {
      // NUL padding, the bell and character set shifts show nothing.
    } else if (c >= 0xC0 && c < 0xF8) {
      state_ = State::kUtf8;
      sequence_.assign(1, static_cast<char>(c));
      // The lead byte tells how many bytes are still to come: 1 after 0xC3, 2 after 0xE2, 3 after
      // 0xF0.
      utf8_left_ = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : 1;
    } else if (c >= 0x80) {
      put("?");
    } else {
      put(std::string(1, static_cast<char>(c)));
    }
  }
}

}  // namespace testkit
