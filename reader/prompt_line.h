// Holds the line a prompt takes, edited the way a shell edits its line: typing inserts at the
// cursor, Left, Right, Home and End move it, Backspace and Delete remove a character, Ctrl-U clears
// the line, Ctrl-W removes the word before the cursor, Up and Down walk a history of earlier
// answers, Enter ends the line, and Ctrl-C, Ctrl-G or Esc cancel it. The text is UTF-8, and the
// cursor moves by whole characters.
#ifndef CORVANE_READER_PROMPT_LINE_H
#define CORVANE_READER_PROMPT_LINE_H

#include <cstddef>
#include <string>
#include <vector>

namespace reader {

// Holds the earlier answers of one kind of prompt, the oldest first.
using PromptHistory = std::vector<std::string>;

class PromptLine {
 public:
  enum class Result { kEditing, kDone, kCancelled };

  // Makes a new, empty line. Up and Down walk `history` (which may be null), and it gets the answer
  // when the line is done.
  void begin(PromptHistory* history);
  Result key(int key);

  const std::string& text() const { return text_; }
  std::size_t cursor() const { return cursor_; }  // a byte offset into text()

  // Returns the label and line as the status row shows them in `columns`, scrolled so that the
  // cursor stays in view; *column gets the cursor's column.
  std::string shown(const std::string& label, int columns, int* column) const;

 private:
  void remember();

  std::string text_;
  std::size_t cursor_ = 0;
  PromptHistory* history_ = nullptr;
  std::size_t recalled_ = 0;  // history_->size(): the line being typed
  std::string typed_;         // that line, while the history is walked
};

// Keeps at most this many answers of a kind.
inline constexpr std::size_t kPromptHistoryMax = 50;

}  // namespace reader

#endif
