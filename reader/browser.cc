#include "reader/browser.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/dos.h"

namespace reader {

const char* const kHelpText[] = {
    "Keys of the Corvane reader",
    "",
    "Everywhere",
    "  h or ?          this help (any key leaves it)",
    "  Tab or N        the next unread message, in this topic or the next ones",
    "  /               search this topic (in the topic list: every topic)",
    "  S               search every topic",
    "  m               write a new mail",
    "  R               the replies waiting to be sent",
    "  Q or Ctrl-C     leave the reader",
    "  Ctrl-G or Esc   cancel a prompt",
    "",
    "Topic list",
    "  Up, Down, k, j  move; PgUp, PgDn, Home, End too",
    "  Enter, Right, l open the topic",
    "  p               write a new message in the topic (to its news group)",
    "  c               mark every message of the topic read",
    "  q               leave the reader",
    "",
    "Message list (replies stand under the message they comment on)",
    "  Up, Down, k, j  move; PgUp, PgDn, Home, End too",
    "  Enter, Right, l read the message",
    "  f, r, p         a follow-up, a reply by mail, a new message (as in the view)",
    "  u               mark the message read or unread",
    "  c               mark every message of the topic read",
    "  q, Left, <      back to the topic list",
    "",
    "Message view",
    "  Down, j, Enter  one line on; Up, k one line back",
    "  Space, PgDn     one page on; at the end, the next unread message",
    "  b, PgUp, -      one page back",
    "  Home, g; End, G the top, the end of the message",
    "  n, P            the next, the previous message of the list",
    "  t               the message this one comments on",
    "  f               write a follow-up, to the news group of the topic",
    "  r               write a reply by mail to the message's writer",
    "  p               write a new message in this topic",
    "  w               long lines wrapped or cut (a cut line ends in $)",
    "  u               mark the message unread again",
    "  s               save the message to a file, a DOS path such as C:\\SAVED.TXT",
    "                  (appended, CR LF and all, as the topic file holds it)",
    "  |               show the message through $PAGER",
    "  q, Left, <      back to the list",
    "",
    "Search results",
    "  Enter, Right    read the message (q there comes back to the results)",
    "  q, Left, <      back where the search began",
    "",
    "Replies waiting to be sent",
    "  Enter, e        edit the reply again",
    "  d               drop the reply (after a question)",
    "  s               send again a reply held because it may have been sent",
    "  q, Left, <      back",
    "",
    "A reply is written in $VISUAL (else $EDITOR, else sensible-editor or vi):",
    "its header lines, an empty line, then the text. Saved with a text of",
    "your own, it waits in REPLIES in the home directory, and the next",
    "session sends it; left as it was, or emptied, nothing is queued.",
    "",
    "A message is marked read when it is shown. The marks are kept in",
    "TRMARKS.TXT in the home directory.",
    nullptr,
};

namespace {

constexpr int kSummaryDateWidth = 16;
constexpr std::size_t kIndentMax = 12;
constexpr int kReplyToWidth = 24;

// Safe text cut to the width (without a mark).
std::string cut_to(const std::string& safe, int columns) {
  std::vector<Glyph> glyphs;
  render_line(safe, &glyphs);
  std::string out;
  int used = 0;
  for (const Glyph& g : glyphs) {
    if (used + g.width > columns) break;
    out += g.bytes;
    used += g.width;
  }
  return out;
}

// Safe text filled with blanks to the width (a bar).
std::string bar(const std::string& safe, int columns) {
  std::string out = cut_to(safe, columns);
  std::vector<Glyph> glyphs;
  render_line(out, &glyphs);
  int used = glyphs_width(glyphs);
  if (used < columns) out.append(static_cast<std::size_t>(columns - used), ' ');
  return out;
}

std::string padded(std::string text, std::size_t width) {
  if (text.size() < width) text.resize(width, ' ');
  return text;
}

Outcome leaving() {
  Outcome outcome;
  outcome.quit = true;
  return outcome;
}

bool is_up(int key) { return key == kKeyUp || key == 'k'; }
bool is_down(int key) { return key == kKeyDown || key == 'j'; }
bool is_open(int key) { return key == kKeyEnter || key == kKeyRight || key == 'l'; }
bool is_back(int key) {
  return key == 'q' || key == kKeyLeft || key == '<' || key == kKeyBackspace;
}

}  // namespace

Browser::Browser(Library& library) : library_(library) {}

void Browser::start() {
  screen_ = Screen::kTopics;
  if (library_.topics().empty()) {
    status_ = "JOINED.TXT lists no topic yet: nothing has been filed.";
    return;
  }
  Position at = library_.start_position();
  start_ = at;
  start_pending_ = true;
  topic_cursor_ = at.topic;
  if (library_.counts(at.topic).unread > 0)
    status_ = "New messages start in " + library_.topics()[at.topic].name +
              ": Tab reads them one after the other.";
  else
    status_ = "No unread messages.";
}

void Browser::move_cursor(std::size_t* cursor, std::size_t count, int key) {
  if (count == 0) return;
  const std::size_t page = static_cast<std::size_t>(std::max(1, last_body_height_ - 1));
  if (is_up(key) && *cursor > 0) --*cursor;
  if (is_down(key) && *cursor + 1 < count) ++*cursor;
  if (key == kKeyPageUp) *cursor = *cursor > page ? *cursor - page : 0;
  if (key == kKeyPageDown) *cursor = std::min(count - 1, *cursor + page);
  if (key == kKeyHome) *cursor = 0;
  if (key == kKeyEnd) *cursor = count - 1;
}

bool Browser::open_topic(std::size_t topic, bool on_first_unread) {
  std::string error;
  TopicMessages* m = library_.messages(topic, &error);
  if (m == nullptr) {
    status_ = error;
    return false;
  }
  if (topic != topic_) summaries_.clear();
  topic_ = topic;
  topic_cursor_ = topic;
  screen_ = Screen::kMessages;
  message_cursor_ = 0;
  message_top_ = 0;
  if (on_first_unread && start_pending_ && topic == start_.topic) {
    message_cursor_ = start_.row;
    start_pending_ = false;
  } else if (on_first_unread) {
    Position found;
    if (library_.counts(topic).unread > 0 && library_.next_unread(Position{topic, 0}, &found) &&
        found.topic == topic)
      message_cursor_ = found.row;
  }
  if (m->source() == TopicSource::kParsed)
    status_ = library_.topics()[topic].name + " has no current index: read by the parser.";
  return true;
}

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

void Browser::next_unread(Position from) {
  Position found;
  if (!library_.next_unread(from, &found)) {
    status_ = "No unread messages left.";
    return;
  }
  const bool other_topic = found.topic != topic_;
  if ((other_topic || screen_ == Screen::kTopics) && !open_topic(found.topic, false)) return;
  if (view_row(found.row) && other_topic)
    status_ = "Now in " + library_.topics()[found.topic].name + ".";
}

void Browser::go_back() {
  if (screen_ == Screen::kView) {
    screen_ = view_from_;
    if (screen_ == Screen::kMessages) message_cursor_ = view_row_;
  } else {
    if (screen_ == Screen::kMessages) topic_cursor_ = topic_;
    screen_ = Screen::kTopics;
  }
}

void Browser::begin_prompt(Prompt prompt, const std::string& label) {
  prompt_ = prompt;
  prompt_label_ = label;
  input_.clear();
  status_.clear();
}

void Browser::finish_prompt() {
  Prompt prompt = prompt_;
  prompt_ = Prompt::kNone;
  if (input_.empty()) return;
  if (prompt == Prompt::kSave) {
    save_message(input_);
    return;
  }
  const int only = prompt == Prompt::kSearchTopic ? static_cast<int>(topic_) : -1;
  std::vector<SearchHit> hits = library_.search(input_, only);
  if (hits.empty()) {
    status_ = "Not found: " + safe_line(input_);
    return;
  }
  hits_ = std::move(hits);
  hits_for_ = input_;
  hit_cursor_ = 0;
  hit_top_ = 0;
  if (screen_ != Screen::kResults) {
    // Back from the results goes where the search began: the topic list,
    // or the message list of the topic in hand.
    results_from_ = screen_ == Screen::kTopics ? Screen::kTopics : Screen::kMessages;
    results_topic_ = topic_;
    results_row_ = screen_ == Screen::kView ? view_row_ : message_cursor_;
  }
  screen_ = Screen::kResults;
  status_ = std::to_string(hits_.size()) +
            (hits_.size() == 1 ? " message holds " : " messages hold ") + "\"" + safe_line(input_) +
            "\".";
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

Outcome Browser::keys_common(int key, bool* handled) {
  *handled = true;
  Outcome outcome;
  if (key == kCtrlC || key == 'Q') {
    outcome.quit = true;
  } else if (key == 'h' || key == '?') {
    if (screen_ != Screen::kHelp) before_help_ = screen_;
    screen_ = Screen::kHelp;
    help_top_ = 0;
  } else if (key == '\t' || key == 'N') {
    if (screen_ == Screen::kView)
      next_unread(Position{topic_, view_row_ + 1});
    else if (screen_ == Screen::kMessages)
      next_unread(Position{topic_, message_cursor_});
    else if (start_pending_ && topic_cursor_ == start_.topic)
      next_unread(start_);  // the first new message of the log, then on from there
    else
      next_unread(Position{topic_cursor_, 0});
    start_pending_ = false;
  } else if (key == 'S') {
    begin_prompt(Prompt::kSearchAll, "Search every topic for: ");
  } else if (key == 'm') {
    outcome = write(Writing::kNewMail, 0, false);
  } else if (key == 'R') {
    open_replies();
  } else if (key == '/') {
    if (screen_ == Screen::kTopics || screen_ == Screen::kResults || screen_ == Screen::kReplies)
      begin_prompt(Prompt::kSearchAll, "Search every topic for: ");
    else
      begin_prompt(Prompt::kSearchTopic, "Search " + library_.topics()[topic_].name + " for: ");
  } else if (key == kKeyResize) {
  } else {
    *handled = false;
  }
  return outcome;
}

Outcome Browser::keys_topics(int key) {
  move_cursor(&topic_cursor_, library_.topics().size(), key);
  if (is_open(key) && topic_cursor_ < library_.topics().size()) open_topic(topic_cursor_, true);
  if (key == 'c' && topic_cursor_ < library_.topics().size()) {
    std::string error;
    if (library_.mark_topic_read(topic_cursor_, &error) != 0) status_ = error;
  }
  if (key == 'p') return write(Writing::kNewPost, topic_cursor_, false);
  return {};
}

Outcome Browser::keys_messages(int key) {
  const std::size_t count = library_.threads(topic_).size();
  move_cursor(&message_cursor_, count, key);
  if (is_open(key) && message_cursor_ < count) view_row(message_cursor_);
  if (is_back(key)) {
    screen_ = Screen::kTopics;
    topic_cursor_ = topic_;
  }
  std::string error;
  if (key == 'c' && library_.mark_topic_read(topic_, &error) != 0) status_ = error;
  if (key == 'u' && message_cursor_ < count) {
    TopicMessages* m = library_.messages(topic_, &error);
    MessageRef ref;
    if (m != nullptr && m->at(library_.threads(topic_)[message_cursor_].place, &ref) &&
        library_.mark(topic_, ref.number, !library_.is_read(topic_, ref.number), &error) != 0)
      status_ = error;
  }
  if (key == 'f' && message_cursor_ < count) return write(Writing::kFollowUp, topic_, true);
  if (key == 'r' && message_cursor_ < count) return write(Writing::kMailReply, topic_, true);
  if (key == 'p') return write(Writing::kNewPost, topic_, false);
  return {};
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
    status_ = wrap_ ? "Long lines are wrapped." : "Long lines are cut (a cut line ends in $).";
  }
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

void Browser::keys_results(int key) {
  move_cursor(&hit_cursor_, hits_.size(), key);
  if (is_back(key)) {
    if (results_from_ == Screen::kMessages && open_topic(results_topic_, false)) {
      message_cursor_ = results_row_;
      return;
    }
    screen_ = Screen::kTopics;
    return;
  }
  if (is_open(key) && hit_cursor_ < hits_.size()) {
    const SearchHit& hit = hits_[hit_cursor_];
    std::string error;
    TopicMessages* m = library_.messages(hit.topic, &error);
    if (m == nullptr) {
      status_ = error;
      return;
    }
    if (hit.topic != topic_) summaries_.clear();
    topic_ = hit.topic;
    std::size_t place = m->find(hit.number);
    const std::vector<ThreadRow>& rows = library_.threads(hit.topic);
    for (std::size_t r = 0; r < rows.size(); ++r) {
      if (rows[r].place == place) {
        view_row(r);  // from the results, back to them
        return;
      }
    }
  }
}

Outcome Browser::write(Writing writing, std::size_t topic, bool answer_message) {
  outbox::Answered answered;
  if (answer_message && !answered_message(&answered)) return {};
  const std::vector<Topic>& topics = library_.topics();
  const Topic* in = topic < topics.size() ? &topics[topic] : nullptr;
  if (writing != Writing::kNewMail && in == nullptr) {
    status_ = "There is no topic to write in.";
    return {};
  }
  std::string why;
  if (make_draft(library_.home(), writing, in, answer_message ? &answered : nullptr, &draft_,
                 &why) != 0) {
    status_ = safe_line(why);
    return {};
  }
  writing_ = true;
  draft_before_ = draft_.text;
  draft_last_ = draft_.text;
  draft_name_.clear();
  return edit_again();
}

// The message shown, or in the message list the one under the cursor.
bool Browser::answered_message(outbox::Answered* answered) {
  answered->topic = library_.topics()[topic_].name;
  if (screen_ == Screen::kView) {
    answered->number = view_ref_.number;
    answered->text = view_text_;
    return true;
  }
  std::string error;
  TopicMessages* m = library_.messages(topic_, &error);
  const std::vector<ThreadRow>& rows = library_.threads(topic_);
  MessageRef ref;
  if (m == nullptr || message_cursor_ >= rows.size() || !m->at(rows[message_cursor_].place, &ref) ||
      m->read_text(ref, &answered->text, &error) != 0) {
    status_ = error.empty() ? "cannot read the index of " + library_.topics()[topic_].path : error;
    return false;
  }
  answered->number = ref.number;
  return true;
}

Outcome Browser::edit_again() {
  Outcome outcome;
  outcome.edit = true;
  outcome.edit_text = draft_last_;
  return outcome;
}

void Browser::ask_edit_or_drop(const std::string& why) {
  choice_ = Choice::kEditOrDrop;
  status_ = safe_line(why) + (draft_name_.empty() ? " e: edit it again, d: drop it"
                                                  : " e: edit it again, d: drop the changes");
}

void Browser::edited(const EditorRun& run) {
  if (!writing_) return;
  const std::string kept =
      draft_name_.empty() ? "nothing was queued." : draft_name_ + " stays as it was.";
  if (!run.started || run.exit_code != 0) {
    writing_ = false;
    status_ =
        safe_line(run.started ? "The editor ended with exit code " + std::to_string(run.exit_code) +
                                    ": " + kept
                              : "The editor cannot be started (" + run.trouble + "): " + kept);
    return;
  }
  draft_last_ = run.text;
  std::string why;
  switch (outbox::judge_edit(draft_, draft_before_, run.text, &why)) {
    case outbox::EditVerdict::kUnchanged:
      writing_ = false;
      status_ = draft_name_.empty() ? "Nothing was queued: the text was left as it was."
                                    : "Nothing changed: " + kept;
      return;
    case outbox::EditVerdict::kEmpty:
      writing_ = false;
      status_ = draft_name_.empty()
                    ? "Nothing was queued: the text was emptied."
                    : draft_name_ + " stays as it was: an empty text is not kept (d drops it).";
      return;
    case outbox::EditVerdict::kRefused:
      ask_edit_or_drop(why);
      return;
    case outbox::EditVerdict::kQueue:
      keep_edit(run.text);
      return;
  }
}

// A text judged fit: queued as a new reply, or written into the one of the
// queue it changes. When that fails, the text is not lost: it can be
// edited again.
void Browser::keep_edit(const std::string& text) {
  std::string error;
  if (draft_name_.empty()) {
    outbox::QueuedReply queued;
    if (queue_text(library_.home(), draft_, text, &queued, &error) != 0) {
      ask_edit_or_drop(error);
      return;
    }
    writing_ = false;
    status_ = safe_line("Queued " + queued.name + " " + reply_destination(queued) +
                        ": the next session sends it.");
    if (screen_ == Screen::kReplies) load_replies();
    return;
  }
  if (change_reply(library_.home(), draft_name_, QueueChange::kText, text, &error) != 1) {
    outbox::QueuedReply still;
    std::string gone;
    if (outbox::read_reply(library_.home(), draft_name_, &still, &gone) != 0) {
      // A session sent it meanwhile: there is nothing left to change.
      writing_ = false;
      load_replies();
      status_ = draft_name_ + " has gone (a session sent it): the changes were not kept.";
      return;
    }
    ask_edit_or_drop(error);
    return;
  }
  writing_ = false;
  load_replies();
  status_ = draft_name_ + " was written anew.";
}

Outcome Browser::handle_choice(int key) {
  const Choice choice = choice_;
  if (choice == Choice::kEditOrDrop) {
    if (key == 'e') {
      choice_ = Choice::kNone;
      status_.clear();
      return edit_again();
    }
    // Any other key but these leaves the question standing: the text is
    // not lost to a key typed by mistake.
    if (key != 'd' && key != kEscape && key != kCtrlG) return {};
    choice_ = Choice::kNone;
    writing_ = false;
    status_ = draft_name_.empty()
                  ? "Dropped: nothing was queued."
                  : "The changes were dropped: " + draft_name_ + " stays as it was.";
    return {};
  }
  choice_ = Choice::kNone;
  if (choice == Choice::kDropReply && reply_cursor_ < replies_.size()) {
    const std::string name = replies_[reply_cursor_].name;
    if (key != 'y' && key != 'Y') {
      status_ = "Kept " + name + ".";
      return {};
    }
    std::string error;
    const int changed =
        change_reply(library_.home(), name, QueueChange::kDrop, std::string(), &error);
    load_replies();
    status_ = changed == 1 ? "Dropped " + name + "." : safe_line(error);
  }
  return {};
}

void Browser::open_replies() {
  if (screen_ != Screen::kReplies) {
    replies_from_ = screen_;
    reply_cursor_ = 0;
    reply_top_ = 0;
  }
  screen_ = Screen::kReplies;
  load_replies();
}

void Browser::load_replies() {
  std::vector<std::string> unreadable;
  std::string error;
  if (outbox::list_replies(library_.home(), &replies_, &unreadable, &error) != 0)
    status_ = safe_line(error);
  else if (!unreadable.empty())
    status_ = safe_line(unreadable.front());
  if (reply_cursor_ >= replies_.size()) reply_cursor_ = replies_.empty() ? 0 : replies_.size() - 1;
}

Outcome Browser::keys_replies(int key) {
  move_cursor(&reply_cursor_, replies_.size(), key);
  if (is_back(key)) {
    screen_ = replies_from_;
    return {};
  }
  if (reply_cursor_ >= replies_.size()) return {};
  const outbox::QueuedReply& reply = replies_[reply_cursor_];
  if (is_open(key) || key == 'e') {
    // The writer's text alone: the kit's lines stay as they are.
    writing_ = true;
    draft_ = reply.reply;
    draft_before_ = reply.reply.text;
    draft_last_ = reply.reply.text;
    draft_name_ = reply.name;
    return edit_again();
  }
  if (key == 'd') {
    choice_ = Choice::kDropReply;
    status_ = safe_line("Drop " + reply.name + " " + reply_destination(reply) + ", \"" +
                        reply.subject + "\"? y: drop it, any other key: keep it");
  }
  if (key == 's') {
    const std::string name = reply.name;
    if (reply.reply.uncertain.empty()) {
      status_ = name + " is not held: the next session sends it.";
      return {};
    }
    std::string error;
    const int changed =
        change_reply(library_.home(), name, QueueChange::kSendAgain, std::string(), &error);
    load_replies();
    status_ = changed == 1 ? name + " will be sent again by the next session." : safe_line(error);
  }
  return {};
}

Outcome Browser::handle_key(int key) {
  if (choice_ != Choice::kNone) return handle_choice(key);
  if (prompt_ != Prompt::kNone) {
    if (key == kKeyEnter || key == '\n' || key == '\r') {
      finish_prompt();
    } else if (key == kCtrlG || key == kEscape || key == kCtrlC) {
      prompt_ = Prompt::kNone;
      status_ = "Cancelled.";
    } else if (key == kKeyBackspace || key == 127 || key == 8) {
      // Whole UTF-8 characters go at once.
      while (!input_.empty() && (static_cast<unsigned char>(input_.back()) & 0xC0) == 0x80)
        input_.pop_back();
      if (!input_.empty()) input_.pop_back();
    } else if (key >= 0x20 && key < 0x100 && key != 127) {
      input_ += static_cast<char>(key);
    }
    return {};
  }
  if (key == '\n' || key == '\r') key = kKeyEnter;
  if (key == 127 || key == 8) key = kKeyBackspace;
  if (key != kKeyResize) status_.clear();
  if (screen_ == Screen::kHelp) {
    if (key == kCtrlC || key == 'Q') return leaving();
    if (is_down(key))
      ++help_top_;
    else if (is_up(key) && help_top_ > 0)
      --help_top_;
    else if (key != kKeyResize)
      screen_ = before_help_;
    return {};
  }
  bool handled = false;
  Outcome outcome = keys_common(key, &handled);
  if (handled) return outcome;
  switch (screen_) {
    case Screen::kTopics:
      if (key == 'q') return leaving();
      return keys_topics(key);
    case Screen::kMessages:
      return keys_messages(key);
    case Screen::kView:
      return keys_view(key);
    case Screen::kResults:
      keys_results(key);
      break;
    case Screen::kReplies:
      return keys_replies(key);
    case Screen::kHelp:
      break;
  }
  return {};
}

const MessageSummary& Browser::summary_of(std::uint32_t place) {
  auto found = summaries_.find(place);
  if (found != summaries_.end()) return found->second;
  std::string error;
  TopicMessages* m = library_.messages(topic_, &error);
  MessageRef ref;
  MessageSummary summary;
  if (m != nullptr && m->at(place, &ref)) summary = m->summary(ref);
  return summaries_.emplace(place, std::move(summary)).first->second;
}

void Browser::keep_cursor_visible(std::size_t cursor, std::size_t* top, int height) {
  const std::size_t h = static_cast<std::size_t>(std::max(1, height));
  if (cursor < *top) *top = cursor;
  if (cursor >= *top + h) *top = cursor - h + 1;
}

std::string Browser::title() {
  std::string where;
  switch (screen_) {
    case Screen::kTopics:
      where = "topics";
      break;
    case Screen::kMessages: {
      const TopicCounts& c = library_.counts(topic_);
      where = library_.topics()[topic_].name + ": " + std::to_string(c.messages) + " messages, " +
              std::to_string(c.unread) + " unread";
      break;
    }
    case Screen::kView: {
      where = library_.topics()[topic_].name + " #" + std::to_string(view_ref_.number) + " (" +
              std::to_string(view_row_ + 1) + " of " +
              std::to_string(library_.threads(topic_).size()) + ")";
      break;
    }
    case Screen::kResults:
      where = "search for \"" + safe_line(hits_for_) + "\"";
      break;
    case Screen::kReplies:
      where = "replies: " + std::to_string(replies_.size()) + " waiting to be sent";
      break;
    case Screen::kHelp:
      where = "help";
      break;
  }
  return "Corvane reader - " + where;
}

std::string Browser::help_line() const {
  switch (screen_) {
    case Screen::kTopics:
      return "Enter:Open Tab:Next unread /:Search c:All read R:Replies m:Mail h:Help q:Quit";
    case Screen::kMessages:
      return "Enter:Read Tab:Next unread f:Follow-up r:Reply p:Post u:Unread q:Topics h:Help";
    case Screen::kView:
      return "Space:Page n/P:Next/Prev Tab:Next unread f:Follow-up r:Reply q:List h:Help";
    case Screen::kResults:
      return "Enter:Read q:Topics Tab:Next unread h:Help Q:Quit";
    case Screen::kReplies:
      return "Enter:Edit d:Drop s:Send again m:Mail q:Back h:Help Q:Quit";
    case Screen::kHelp:
      break;
  }
  return "Any key: back  j/k: scroll";
}

void Browser::layout_topics(std::vector<Row>* body, int height, int columns) {
  const std::vector<Topic>& topics = library_.topics();
  body->push_back(Row{cut_to("  Topic                           Messages Unread", columns)});
  const int rows = height - 1;
  keep_cursor_visible(topic_cursor_, &topic_top_, rows);
  for (std::size_t t = topic_top_;
       t < topics.size() && body->size() < static_cast<std::size_t>(height); ++t) {
    const TopicCounts& c = library_.counts(t);
    char counts[32];
    std::snprintf(counts, sizeof counts, " %8zu %6zu", c.messages, c.unread);
    std::string line =
        std::string(c.unread > 0 ? "N " : "  ") + padded(safe_line(topics[t].name), 31) + counts;
    if (c.source == TopicSource::kParsed) line += "  no current index: read by the parser";
    if (c.source == TopicSource::kMissing) line += "  no topic file";
    Row row{t == topic_cursor_ ? bar(line, columns) : cut_to(line, columns), t == topic_cursor_,
            c.unread > 0};
    body->push_back(std::move(row));
  }
}

void Browser::layout_messages(std::vector<Row>* body, int height, int columns) {
  std::string error;
  TopicMessages* m = library_.messages(topic_, &error);
  if (m == nullptr) return;
  const std::vector<ThreadRow>& rows = library_.threads(topic_);
  if (rows.empty()) body->push_back(Row{cut_to("  (no messages)", columns)});
  keep_cursor_visible(message_cursor_, &message_top_, height);
  for (std::size_t r = message_top_;
       r < rows.size() && body->size() < static_cast<std::size_t>(height); ++r) {
    MessageRef ref;
    if (!m->at(rows[r].place, &ref)) break;
    const MessageSummary& summary = summary_of(rows[r].place);
    const bool unread = !library_.is_read(topic_, ref.number);
    char number[16];
    std::snprintf(number, sizeof number, "%7lu", static_cast<unsigned long>(ref.number));
    std::string indent(std::min<std::size_t>(rows[r].depth, kIndentMax) * 2, ' ');
    std::string line =
        std::string(unread ? "N" : " ") + number + "  " + padded(safe_line(ref.author), 15) + " " +
        padded(cut_to(safe_line(summary.date), kSummaryDateWidth), kSummaryDateWidth) + "  " +
        indent + (rows[r].depth > 0 ? "> " : "") + safe_line(summary.subject);
    body->push_back(Row{r == message_cursor_ ? bar(line, columns) : cut_to(line, columns),
                        r == message_cursor_, unread});
  }
}

void Browser::layout_view(std::vector<Row>* body, int height, int columns, std::string* position) {
  std::vector<std::string> rows;
  for (const auto& line : view_lines_) {
    for (std::string& row : fit_line(line, columns, wrap_)) rows.push_back(std::move(row));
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

void Browser::layout_results(std::vector<Row>* body, int height, int columns) {
  keep_cursor_visible(hit_cursor_, &hit_top_, height);
  for (std::size_t i = hit_top_;
       i < hits_.size() && body->size() < static_cast<std::size_t>(height); ++i) {
    const SearchHit& hit = hits_[i];
    char number[16];
    std::snprintf(number, sizeof number, "%7lu", static_cast<unsigned long>(hit.number));
    std::string text = hit.line;
    std::size_t first = text.find_first_not_of(" \t");
    text = first == std::string::npos ? std::string() : text.substr(first);
    const bool unread = !library_.is_read(hit.topic, hit.number);
    std::string line = std::string(unread ? "N " : "  ") +
                       padded(safe_line(library_.topics()[hit.topic].name), 31) + number + "  " +
                       safe_line(text);
    body->push_back(Row{i == hit_cursor_ ? bar(line, columns) : cut_to(line, columns),
                        i == hit_cursor_, unread});
  }
}

void Browser::layout_replies(std::vector<Row>* body, int height, int columns,
                             std::string* position) {
  // Each row: its mark, name, kind, size and addressees, then the subject.
  auto row_of = [](char mark, const std::string& name, const char* kind, const std::string& size,
                   const std::string& to, const std::string& subject) {
    char start[64];
    std::snprintf(start, sizeof start, "%c %-12s %-4s %7s  ", mark, name.c_str(), kind,
                  size.c_str());
    return start + bar(to, kReplyToWidth) + "  " + subject;
  };
  body->push_back(Row{cut_to(row_of(' ', "Reply", "Kind", "Size", "To", "Subject"), columns)});
  if (replies_.empty()) body->push_back(Row{cut_to("  (no replies wait to be sent)", columns)});
  keep_cursor_visible(reply_cursor_, &reply_top_, height - 1);
  for (std::size_t i = reply_top_;
       i < replies_.size() && body->size() < static_cast<std::size_t>(height); ++i) {
    const outbox::QueuedReply& reply = replies_[i];
    // A reply that a session held, or refused, is marked.
    const char mark = !reply.reply.uncertain.empty() ? '?'
                      : !reply.reply.refused.empty() ? '!'
                                                     : ' ';
    std::string line =
        row_of(mark, reply.name, reply.reply.kind == outbox::ReplyKind::kNews ? "news" : "mail",
               std::to_string(reply.size), safe_line(reply.to), safe_line(reply.subject));
    body->push_back(Row{i == reply_cursor_ ? bar(line, columns) : cut_to(line, columns),
                        i == reply_cursor_, false});
  }
  if (reply_cursor_ < replies_.size()) {
    const std::string note = reply_note(replies_[reply_cursor_].reply);
    if (!note.empty()) *position = safe_line(note);
  }
  if (position->empty())
    *position = replies_.empty()
                    ? "Replies written with f, r, m or p wait here for the next session."
                    : "The next session sends them, in this order.";
}

void Browser::layout_help(std::vector<Row>* body, int height, int columns) {
  std::size_t lines = 0;
  while (kHelpText[lines] != nullptr) ++lines;
  const std::size_t h = static_cast<std::size_t>(std::max(1, height));
  if (help_top_ + h > lines) help_top_ = lines > h ? lines - h : 0;
  for (std::size_t i = help_top_; i < lines && body->size() < h; ++i)
    body->push_back(Row{cut_to(kHelpText[i], columns), false, i == 0});
}

std::vector<Row> Browser::layout(int rows, int columns) {
  columns = std::max(columns, 1);
  const int height = std::max(rows - 3, 1);
  last_body_height_ = height;
  last_columns_ = columns;
  std::vector<Row> body;
  std::string position;
  switch (screen_) {
    case Screen::kTopics:
      layout_topics(&body, height, columns);
      break;
    case Screen::kMessages:
      layout_messages(&body, height, columns);
      break;
    case Screen::kView:
      layout_view(&body, height, columns, &position);
      break;
    case Screen::kResults:
      layout_results(&body, height, columns);
      break;
    case Screen::kReplies:
      layout_replies(&body, height, columns, &position);
      break;
    case Screen::kHelp:
      layout_help(&body, height, columns);
      break;
  }
  body.resize(static_cast<std::size_t>(height));
  std::vector<Row> screen;
  screen.push_back(Row{bar(title(), columns), true});
  for (Row& row : body) screen.push_back(std::move(row));
  const std::string said = prompt_ != Prompt::kNone ? prompt_label_ + safe_line(input_)
                           : status_.empty()        ? position
                                                    : status_;
  screen.push_back(Row{cut_to(said, columns)});
  screen.push_back(Row{bar(help_line(), columns), true});
  // A terminal of fewer than four rows shows what fits, from the top.
  screen.resize(static_cast<std::size_t>(std::max(rows, 0)));
  return screen;
}

}  // namespace reader
