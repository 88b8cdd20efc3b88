/*
 * Turns key presses into changes of one text and a byte offset into it. begin() has to come before
 * each prompt, since it resets the walk through the history; key() then does the editing, and
 * shown() works out the visible part afresh from the text and cursor without changing either. The
 * history belongs to the caller and must outlive the prompt, because key() reads it on Up and Down
 * and adds the answer to it on Enter.
 */
#include "reader/prompt_line.h"

#include <algorithm>

#include "reader/browser.h"
#include "reader/safe_text.h"

namespace reader {
namespace {

constexpr int kCtrlA = 1;
constexpr int kCtrlE = 5;
constexpr int kCtrlU = 21;
constexpr int kCtrlW = 23;
constexpr int kDelete = 127;
constexpr int kBackspace = 8;

// The later bytes of a UTF-8 character have the top bits 10: 0xB6 masks to 0x80, while the lead
// byte 0xC3 masks to 0xC0.
bool continues(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

std::size_t previous_char(const std::string& text, std::size_t at) {
  if (at == 0) return 0;
  --at;
  while (at > 0 && continues(text[at])) --at;
  return at;
}

std::size_t next_char(const std::string& text, std::size_t at) {
  if (at >= text.size()) return text.size();
  ++at;
  while (at < text.size() && continues(text[at])) ++at;
  return at;
}

}  // namespace

void PromptLine::begin(PromptHistory* history) {
  text_.clear();
  cursor_ = 0;
  history_ = history;
  recalled_ = history_ != nullptr ? history_->size() : 0;
  typed_.clear();
}

void PromptLine::remember() {
  if (history_ == nullptr || text_.empty()) return;
  // The answer moves to the newest place, and is kept only once.
  history_->erase(std::remove(history_->begin(), history_->end(), text_), history_->end());
  history_->push_back(text_);
  if (history_->size() > kPromptHistoryMax)
    history_->erase(
        history_->begin(),
        history_->begin() + static_cast<std::ptrdiff_t>(history_->size() - kPromptHistoryMax));
}

PromptLine::Result PromptLine::key(int key) {
  if (key == kKeyEnter || key == '\n' || key == '\r') {
    remember();
    return Result::kDone;
  }
  if (key == kCtrlC || key == kCtrlG || key == kEscape) return Result::kCancelled;
  if (key == kKeyBackspace || key == kDelete || key == kBackspace) {
    std::size_t from = previous_char(text_, cursor_);
    // At the start of the line from equals the cursor, so nothing is erased.
    text_.erase(from, cursor_ - from);
    cursor_ = from;
  } else if (key == kKeyLeft) {
    cursor_ = previous_char(text_, cursor_);
  } else if (key == kKeyRight) {
    cursor_ = next_char(text_, cursor_);
  } else if (key == kKeyHome || key == kCtrlA) {
    cursor_ = 0;
  } else if (key == kKeyEnd || key == kCtrlE) {
    cursor_ = text_.size();
  } else if (key == kCtrlU) {
    text_.clear();
    cursor_ = 0;
  } else if (key == kCtrlW) {
    // Ctrl-W removes the blanks before the cursor, then the word before them.
    std::size_t from = cursor_;
    while (from > 0 && text_[from - 1] == ' ') --from;
    while (from > 0 && text_[from - 1] != ' ') --from;
    text_.erase(from, cursor_ - from);
    cursor_ = from;
  } else if ((key == kKeyUp || key == kKeyDown) && history_ != nullptr) {
    // The typed text is put aside only when the walk leaves it; on a recalled answer typed_ must
    // stay as it is.
    if (recalled_ == history_->size()) typed_ = text_;
    if (key == kKeyUp && recalled_ > 0) --recalled_;
    if (key == kKeyDown && recalled_ < history_->size()) ++recalled_;
    // This is a copy, so editing a recalled answer does not alter the history.
    text_ = recalled_ < history_->size() ? (*history_)[recalled_] : typed_;
    cursor_ = text_.size();
  } else if (key >= 0x20 && key < 0x100 && key != kDelete) {
    // A UTF-8 character arrives as one call for each byte, and stepping by one keeps its bytes in
    // order.
    text_.insert(cursor_, 1, static_cast<char>(key));
    ++cursor_;
  }
  return Result::kEditing;
}

std::string PromptLine::shown(const std::string& label, int columns, int* column) const {
  std::vector<Glyph> before, after;
  render_line(label + text_.substr(0, cursor_), &before);
  render_line(text_.substr(cursor_), &after);
  // The cursor needs a column of its own at the row's end.
  const int room = std::max(columns - 1, 1);
  std::size_t first = 0;
  int used = glyphs_width(before);
  while (used > room && first < before.size()) used -= before[first++].width;
  std::string out;
  for (std::size_t i = first; i < before.size(); ++i) out += before[i].bytes;
  *column = used;
  for (const Glyph& g : after) {
    // A wide glyph that would cross the row's end is left out whole.
    if (used + g.width > columns) break;
    out += g.bytes;
    used += g.width;
  }
  return out;
}

}  // namespace reader
