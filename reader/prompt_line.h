// The line a prompt takes, edited as a shell's line is: typing inserts at
// the cursor, Left, Right, Home and End move it, Backspace and Delete
// remove a character, Ctrl-U clears the line, Ctrl-W removes the word
// before the cursor, Up and Down walk a history of earlier answers, Enter
// ends it and Ctrl-C, Ctrl-G or Esc cancel it. Text is UTF-8: the cursor
// moves by whole characters.
#ifndef CORVANE_READER_PROMPT_LINE_H
#define CORVANE_READER_PROMPT_LINE_H

#include <cstddef>
#include <string>
#include <vector>

namespace reader {

// Earlier answers of one kind of prompt, the oldest first.
using PromptHistory = std::vector<std::string>;

class PromptLine {
 public:
  enum class Result { kEditing, kDone, kCancelled };

  // A new, empty line; `history` (may be null) is walked by Up and Down
  // and gets the answer when the line is done.
  void begin(PromptHistory* history);
  Result key(int key);

  const std::string& text() const { return text_; }
  std::size_t cursor() const { return cursor_; }  // a byte offset into text()

  // The label and line as the status row shows them in `columns`, scrolled
  // so that the cursor stays in view; *column is the cursor's column.
  std::string shown(const std::string& label, int columns, int* column) const;

 private:
  void remember();

  std::string text_;
  std::size_t cursor_ = 0;
  PromptHistory* history_ = nullptr;
  std::size_t recalled_ = 0;  // history_->size(): the line being typed
  std::string typed_;         // that line, while the history is walked
};

// At most this many answers of a kind are kept.
inline constexpr std::size_t kPromptHistoryMax = 50;

}  // namespace reader

#endif
