// The message view: one message laid out in lines, its keys, saving it,
// and the way to the message it comments on.
#include "reader/browser.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/dos.h"
#include "reader/browser_parts.h"

namespace reader {

using namespace browser_parts;

bool Browser::view_row(std::size_t row) {
  std::string error;
  TopicMessages* m = library_.messages(topic_, &error);
  const std::vector<ThreadRow>& rows = library_.threads(topic_);
  if (m == nullptr || row >= rows.size()) {
    status_ = error;
    return false;
  }
  MessageRef ref;
  std::string text;
  if (!m->at(rows[row].place, &ref) || m->read_text(ref, &text, &error) != 0) {
    status_ = error.empty() ? "cannot read the index of " + m->topic().path : error;
    return false;
  }
  view_text_ = std::move(text);
  view_ref_ = ref;
  view_row_ = row;
  message_cursor_ = row;
  view_top_ = 0;
  view_left_ = 0;
  view_lines_.clear();
  // A conference message's separator line is left out: its header line
  // starts the view. A mail starts with its sender line.
  std::size_t at = 0;
  if (!m->topic().mail) {
    at = view_text_.find('\n');
    at = at == std::string::npos ? view_text_.size() : at + 1;
  }
  while (at < view_text_.size()) {
    std::size_t end = view_text_.find('\n', at);
    std::size_t next = end == std::string::npos ? view_text_.size() : end + 1;
    view_lines_.emplace_back();
    render_line(std::string_view(view_text_).substr(at, next - at), &view_lines_.back());
    at = next;
  }
  if (screen_ != Screen::kView)
    view_from_ = screen_ == Screen::kResults ? Screen::kResults : Screen::kMessages;
  screen_ = Screen::kView;
  if (library_.mark(topic_, ref.number, true, &error) != 0) status_ = error;
  return true;
}

void Browser::save_message(const std::string& file) {
  dos::Stream out;
  if (out.open(file.c_str(), "ab") != 0 ||
      out.write(view_text_.data(), view_text_.size()) != view_text_.size() || out.close() != 0) {
    status_ = "Cannot save to " + safe_line(file) + ": " + std::strerror(errno) + ".";
    return;
  }
  status_ = "Saved " + library_.topics()[topic_].name + " #" + std::to_string(view_ref_.number) +
            " to " + safe_line(file) + ".";
}

void Browser::view_parent() {
  if (view_ref_.comment_to == 0) {
    status_ = "This message comments on no other.";
    return;
  }
  std::string error;
  TopicMessages* m = library_.messages(topic_, &error);
  std::size_t place = m == nullptr ? TopicMessages::kNotFound : m->find(view_ref_.comment_to);
  const std::vector<ThreadRow>& rows = library_.threads(topic_);
  for (std::size_t r = 0; place != TopicMessages::kNotFound && r < rows.size(); ++r) {
    if (rows[r].place == place) {
      view_row(r);
      return;
    }
  }
  status_ = "Message " + std::to_string(view_ref_.comment_to) + " is not in this topic.";
}

Outcome Browser::keys_view(int key) {
  Outcome outcome;
  std::size_t total = 0;
  for (const auto& line : view_lines_) total += fit_line(line, last_columns_, wrap_).size();
  const std::size_t height = static_cast<std::size_t>(std::max(1, last_body_height_));
  const std::size_t bottom = total > height ? total - height : 0;
  const std::size_t page = height > 1 ? height - 1 : 1;
  const std::size_t count = library_.threads(topic_).size();
  if (is_down(key) || key == kKeyEnter) view_top_ = std::min(bottom, view_top_ + 1);
  if (is_up(key) && view_top_ > 0) --view_top_;
  if (key == ' ' || key == kKeyPageDown) {
    if (view_top_ >= bottom && key == ' ')
      next_unread(Position{topic_, view_row_ + 1});
    else
      view_top_ = std::min(bottom, view_top_ + page);
  }
  if (key == 'b' || key == '-' || key == kKeyPageUp)
    view_top_ = view_top_ > page ? view_top_ - page : 0;
  if (key == kKeyHome || key == 'g') view_top_ = 0;
  if (key == kKeyEnd || key == 'G') view_top_ = bottom;
  if (key == 'n') {
    if (view_row_ + 1 < count)
      view_row(view_row_ + 1);
    else
      status_ = "This is the last message of the list.";
  }
  if (key == 'P') {
    if (view_row_ > 0)
      view_row(view_row_ - 1);
    else
      status_ = "This is the first message of the list.";
  }
  if (key == 't') view_parent();
  if (key == 'w') {
    wrap_ = !wrap_;
    view_top_ = 0;
    view_left_ = 0;
    status_ = wrap_ ? "Long lines are wrapped."
                    : "Long lines are cut (a cut line ends in $): ] and [ scroll them.";
  }
  if (key == ']' || key == '[') scroll_view_sideways(key == ']' ? 1 : -1);
  if (key == 'u' && library_.topics()[topic_].sent) {
    status_ = "The replies you sent count as read.";
  } else if (key == 'u') {
    std::string error;
    if (library_.mark(topic_, view_ref_.number, false, &error) != 0)
      status_ = error;
    else
      status_ = "Marked unread: #" + std::to_string(view_ref_.number) + ".";
  }
  if (key == 's') begin_prompt(Prompt::kSave, "Save to file: ");
  if (key == '|') {
    outcome.pager = true;
    outcome.pager_text = safe_text(view_text_);
  }
  if (key == 'f') return write(Writing::kFollowUp, topic_, true);
  if (key == 'r') return write(Writing::kMailReply, topic_, true);
  if (key == 'p') return write(Writing::kNewPost, topic_, false);
  if (is_back(key)) go_back();
  return outcome;
}

// Cut lines move sideways by half a screen, as far as the widest line
// still shows its end.
void Browser::scroll_view_sideways(int direction) {
  if (wrap_) {
    status_ = "Long lines are wrapped: w cuts them, then ] and [ scroll them.";
    return;
  }
  int widest = 0;
  for (const auto& line : view_lines_) widest = std::max(widest, glyphs_width(line));
  const int step = std::max(1, last_columns_ / 2);
  const int furthest = std::max(0, widest - last_columns_ + 1);
  if (direction > 0 && view_left_ >= furthest) {
    status_ = "This is the right end of the longest line.";
    return;
  }
  view_left_ = std::clamp(view_left_ + direction * step, 0, furthest);
}

void Browser::layout_view(std::vector<Row>* body, int height, int columns, std::string* position) {
  std::vector<std::string> rows;
  for (const auto& line : view_lines_) {
    for (std::string& row : fit_line(line, columns, wrap_, wrap_ ? 0 : view_left_))
      rows.push_back(std::move(row));
  }
  const std::size_t h = static_cast<std::size_t>(std::max(1, height));
  const std::size_t bottom = rows.size() > h ? rows.size() - h : 0;
  view_top_ = std::min(view_top_, bottom);
  for (std::size_t r = view_top_; r < rows.size() && body->size() < h; ++r)
    body->push_back(Row{rows[r]});
  const std::size_t shown = std::min(rows.size(), view_top_ + h);
  *position =
      shown >= rows.size()
          ? "-- End of the message; Space: the next unread --"
          : "-- " + std::to_string(shown * 100 / std::max<std::size_t>(rows.size(), 1)) + "% --";
}

}  // namespace reader
