// This file holds the message view: one message laid out in lines, its keys, saving it, and the way
// to the message it comments on.
#include "reader/browser.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/dos.h"
#include "platform/host_save.h"
#include "reader/browser_parts.h"

namespace reader {

using namespace browser_parts;

// Reads the message first and replaces the view only after that, so a false result leaves the text
// in hand as it was. The row counts in the current thread order. Success resets the scrolling,
// moves the list cursor along and marks the message read.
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
  if (!m->at(rows[row].place, &ref)) {
    status_ = "cannot read the index of " + m->topic().path;
    return false;
  }
  // The message is shown only once its bytes are the message that the list names, since a topic
  // read anew for it has the message at another row.
  const std::uint32_t number = ref.number;
  if (library_.read_message(topic_, number, &ref, &text, &error) != 0) {
    status_ = safe_line(error);
    return false;
  }
  // Reading may have brought in a newer state of the topic. follow_changes() then moves the
  // cursors, and the number, copied before ref was filled again, leads to the row that the message
  // has now.
  if (library_.version(topic_) != seen_version_) {
    follow_changes(false);
    row = row_of(number, row);
  }
  m = library_.messages(topic_, &error);
  if (m == nullptr) {
    status_ = error;
    return false;
  }
  view_text_ = std::move(text);
  view_ref_ = ref;
  view_row_ = row;
  message_cursor_ = row;
  view_top_ = 0;
  view_left_ = 0;
  view_lines_.clear();
  // The text as filed is kept for saving; a MIME message is shown decoded.
  ViewText shown = view_text(view_text_, m->topic().mail);
  view_attachments_ = std::move(shown.attachments);
  const std::string& lines = shown.text;
  // A conference message's separator line is left out, so its header line starts the view. A mail
  // starts with its sender line.
  std::size_t at = 0;
  if (!m->topic().mail) {
    // Without a line end nothing is left to show: the start becomes the size of the text and the
    // loop below does not run.
    at = lines.find('\n');
    at = at == std::string::npos ? lines.size() : at + 1;
  }
  while (at < lines.size()) {
    std::size_t end = lines.find('\n', at);
    std::size_t next = end == std::string::npos ? lines.size() : end + 1;
    view_lines_.emplace_back();
    render_line(std::string_view(lines).substr(at, next - at), &view_lines_.back());
    at = next;
  }
  // This is set only on the way in, so stepping between messages with n, P or t keeps the screen
  // to go back to.
  if (screen_ != Screen::kView)
    view_from_ = screen_ == Screen::kResults ? Screen::kResults : Screen::kMessages;
  screen_ = Screen::kView;
  // A mark that cannot be saved does not stop the reading: the message is on show and the result
  // is still true.
  if (library_.mark(topic_, ref.number, true, &error) != 0) marks_trouble(error);
  return true;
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
  // The total counts screen rows at the width of the last layout, as view_top_ does. With 50 rows
  // and a height of 20, bottom is 30 and page is 19, which keeps one row of the old page in sight.
  for (const auto& line : view_lines_) total += fit_line(line, last_columns_, wrap_).size();
  const std::size_t height = static_cast<std::size_t>(std::max(1, last_body_height_));
  const std::size_t bottom = total > height ? total - height : 0;
  const std::size_t page = height > 1 ? height - 1 : 1;
  const std::size_t count = library_.threads(topic_).size();
  if (is_down(key) || key == kKeyEnter) view_top_ = std::min(bottom, view_top_ + 1);
  if (is_up(key) && view_top_ > 0) --view_top_;
  if (key == ' ' || key == kKeyPageDown) {
    // At the bottom, Space goes on to the next unread message, looked for from the row after this
    // one, while Page Down stays.
    if (view_top_ >= bottom && key == ' ')
      next_unread(Position{topic_, view_row_ + 1});
    else
      view_top_ = std::min(bottom, view_top_ + page);
  }
  // The comparison keeps the unsigned subtraction from wrapping round: from row 10 with a page of
  // 19 the view goes to 0.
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
    // The offset counts screen rows, and their number changes with wrapping, so it cannot be
    // carried over.
    view_top_ = 0;
    view_left_ = 0;
    status_ = wrap_ ? "Long lines are wrapped."
                    : "Long lines are cut (a cut line ends in $): ] and [ scroll them.";
  }
  if (key == ']' || key == '[') scroll_view_sideways(key == ']' ? 1 : -1);
  if (key == 'a') ask_attachment();
  if (key == 'u' && library_.topics()[topic_].sent) {
    status_ = "The replies you sent count as read.";
  } else if (key == 'u') {
    std::string error;
    if (library_.mark(topic_, view_ref_.number, false, &error) != 0)
      marks_trouble(error);
    else
      status_ = "Marked unread: #" + std::to_string(view_ref_.number) + ".";
  }
  if (key == 'f') return write(Writing::kFollowUp, topic_, true);
  if (key == 'r') return write(Writing::kMailReply, topic_, true);
  if (key == 'p') return write(Writing::kNewPost, topic_, false);
  if (is_back(key)) go_back();
  return outcome;
}

// A single attachment skips the question of which one. attachment_ counts from 0, while the
// prompts count from 1.
void Browser::ask_attachment() {
  const std::size_t count = view_attachments_.size();
  if (count == 0) {
    status_ = "This message has no attachments.";
  } else if (count == 1) {
    attachment_ = 0;
    begin_prompt(Prompt::kAttachmentPath, "Save attachment 1 to: ");
  } else {
    begin_prompt(Prompt::kAttachmentWhich,
                 "Save which attachment (1-" + std::to_string(count) + ")? ");
  }
}

void Browser::finish_attachment_prompt(Prompt prompt) {
  if (prompt == Prompt::kAttachmentWhich) {
    const std::size_t count = view_attachments_.size();
    std::size_t number = 0;
    // A character that is no digit gives count + 1, and once number is past count each further
    // character gives that again, so long input cannot overflow. With 3 attachments, "2" gives 2,
    // "12" gives 12 and "2x" gives 4, and the last two are refused. Empty input leaves 0 and is
    // refused as well.
    for (char c : input_)
      number = c >= '0' && c <= '9' && number < count + 1
                   ? number * 10 + static_cast<std::size_t>(c - '0')
                   : count + 1;
    if (number < 1 || number > count) {
      status_ =
          "There is no attachment " + safe_line(input_) + ": 1 to " + std::to_string(count) + ".";
      return;
    }
    attachment_ = number - 1;
    begin_prompt(Prompt::kAttachmentPath, "Save attachment " + std::to_string(number) + " to: ");
    return;
  }
  attachment_path_ = input_;
  save_attachment(false);
}

namespace {

// Turns the attachment's own name into a file name in a folder: its last part, without the
// characters that would lead elsewhere.
std::string file_name_for(const ViewAttachment& attachment, std::size_t number) {
  // Both kinds of slash end a folder part, so "docs/plan.txt" becomes "plan.txt". A name with
  // nothing left, such as "docs/", becomes "attachment-2" for the second attachment.
  std::string name = attachment.file_name;
  const std::size_t slash = name.find_last_of("/\\");
  if (slash != std::string::npos) name.erase(0, slash + 1);
  for (char& c : name) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '_';
  }
  if (name.empty() || name == "." || name == "..") name = "attachment-" + std::to_string(number);
  return name;
}

}  // namespace

void Browser::save_attachment(bool replace) {
  if (attachment_ >= view_attachments_.size()) return;
  const ViewAttachment& attachment = view_attachments_[attachment_];
  std::string path = attachment_path_;
  if (platform::is_host_directory(path)) {
    if (path.back() != '/') path += '/';
    path += file_name_for(attachment, attachment_ + 1);
  }
  std::string written;
  if (platform::save_host_file(path, attachment.content, replace, &written) == 0) {
    status_ = "Saved attachment " + std::to_string(attachment_ + 1) + " (" +
              std::to_string(attachment.content.size()) + " bytes) to " + safe_line(written) + ".";
    return;
  }
  // The full path, with any file name added above, is kept, so a yes writes to the very path that
  // was refused. errno has to be read before another call can change it.
  if (errno == EEXIST && !replace) {
    attachment_path_ = path;
    choice_ = Choice::kReplaceFile;
    status_ = safe_line(platform::absolute_host_path(path)) + " exists: replace it? (y/n)";
    return;
  }
  status_ = "Cannot save to " + safe_line(platform::absolute_host_path(path)) + ": " +
            std::strerror(errno) + ".";
}

// Clearing choice_ first is enough, because save_attachment(true) does not ask again. A key other
// than y or Y leaves the file alone.
Outcome Browser::answer_replace(int key) {
  choice_ = Choice::kNone;
  if (key == 'y' || key == 'Y')
    save_attachment(true);
  else
    status_ = "Not saved: " + safe_line(platform::absolute_host_path(attachment_path_)) +
              " stays as it was.";
  return {};
}

// Cut lines move sideways by half a screen, until the widest line shows its end.
void Browser::scroll_view_sideways(int direction) {
  if (wrap_) {
    status_ = "Long lines are wrapped: w cuts them, then ] and [ scroll them.";
    return;
  }
  int widest = 0;
  for (const auto& line : view_lines_) widest = std::max(widest, glyphs_width(line));
  const int step = std::max(1, last_columns_ / 2);
  // With a widest line of 120 columns on a screen of 80, step is 40 and furthest is 41, so ] moves
  // to 40, then to 41, and then reports the end. Lines that all fit give 0.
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
  // A new width or height can leave less to scroll than before, so the top is pulled back here,
  // and the next key starts from the corrected value.
  view_top_ = std::min(view_top_, bottom);
  for (std::size_t r = view_top_; r < rows.size() && body->size() < h; ++r)
    body->push_back(Row{rows[r]});
  // With 50 rows, a height of 20 and the top at 10, shown is 30 and the position reads 60%. A
  // message with no rows counts as shown to its end.
  const std::size_t shown = std::min(rows.size(), view_top_ + h);
  *position =
      shown >= rows.size()
          ? "-- End of the message; Space: the next unread --"
          : "-- " + std::to_string(shown * 100 / std::max<std::size_t>(rows.size(), 1)) + "% --";
}

}  // namespace reader
