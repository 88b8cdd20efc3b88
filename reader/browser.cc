// This file holds the reader's frame: where reading starts, the keys that every screen shares and
// the dispatch of the others, prompts, the title and footer rows, the help screen and the layout of
// a whole screen.
#include "reader/browser.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/dos.h"
#include "reader/browser_parts.h"

namespace reader {

using namespace browser_parts;

// One entry is one line of the help screen. layout_help() counts up to the closing nullptr, so new
// lines go before it, and it sets the first line apart from the rest as the heading.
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
    "  L               the flagged messages of every topic",
    "  Q or Ctrl-C     leave the reader",
    "  Ctrl-Z          suspend the reader (the shell's fg brings it back)",
    "",
    "Prompts",
    "  Left, Right, Home, End   move in the line; Backspace removes a character",
    "  Ctrl-U, Ctrl-W  clear the line; remove the word before the cursor",
    "  Up, Down        earlier answers to the same kind of prompt",
    "  Ctrl-C, Ctrl-G or Esc   cancel the prompt (the reader goes on)",
    "",
    "Topic list",
    "  Up, Down, k, j  move; PgUp, PgDn, Home, End too",
    "  Enter, Right, l open the topic",
    "  p               write a new message in the topic (to its news group)",
    "  c               mark every message of the topic read (after a question)",
    "  u               undo the last catch-up: its messages unread again",
    "  q               leave the reader",
    "",
    "Message list (replies stand under the message they comment on)",
    "  Up, Down, k, j  move; PgUp, PgDn, Home, End too",
    "  Enter, Right, l read the message",
    "  f, r, p         a follow-up, a reply by mail, a new message (as in the view)",
    "  u               mark the message read or unread",
    "  F               flag the message (to come back to), or unflag it",
    "  o               sort by thread, number, date, writer, subject (in turn)",
    "  c               mark every message of the topic read (after a question)",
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
    "  w               long lines wrapped at blanks, or cut (a cut line ends in $)",
    "  ], [            cut lines scrolled right, left by half a screen",
    "  u               mark the message unread again",
    "  s               save the message to a file (appended, CR LF and all, as the",
    "                  topic file holds it): a DOS path such as C:\\SAVED.TXT, or a",
    "                  host path, /abs/file, ~/file, or a name in the starting folder",
    "  M               save it in mbox form (a \"From \" line), for mail readers",
    "  |               pipe the message to a command (through the shell)",
    "  v               show the message through $PAGER",
    "  F               flag the message, or unflag it",
    "  U               the web addresses of the message: Enter opens one in $BROWSER",
    "  a               save an attachment of a MIME message to a file of this",
    "                  computer (a path from / or from the folder the reader",
    "                  started in; a folder takes the attachment's own name)",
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
    "",
    "A cycle that files while the reader is open is followed: the lists and",
    "counts are read anew at the next key, on the same messages.",
    nullptr,
};

Browser::Browser(Library& library) : library_(library) {}
void Browser::start() {
  screen_ = Screen::kTopics;
  // Records whether the flags could be loaded; reading starts either way.
  flags_loaded_ = flags_.load(library_.home()) == 0;
  if (library_.topics().empty()) {
    status_ = "JOINED.TXT lists no topic yet: nothing has been filed.";
    return;
  }
  Position at = library_.start_position();
  start_ = at;
  // Makes the first Tab or N in this topic begin at the exact start position rather than at the
  // topic's first row.
  start_pending_ = true;
  topic_cursor_ = at.topic;
  if (library_.counts(at.topic).unread > 0)
    status_ = "New messages start in " + library_.topics()[at.topic].name +
              ": Tab reads them one after the other.";
  else
    status_ = "No unread messages.";
}

// Moves a list cursor for the movement keys and leaves it alone for others. It stays within 0 to
// count - 1.
void Browser::move_cursor(std::size_t* cursor, std::size_t count, int key) {
  // In an empty list count - 1 would wrap to a huge index.
  if (count == 0) return;
  // A page is one row less than the body, so one row stays in sight: 21 rows give a page of 20.
  // Before the first layout or on a tiny screen it is at least 1.
  const std::size_t page = static_cast<std::size_t>(std::max(1, last_body_height_ - 1));
  if (is_up(key) && *cursor > 0) --*cursor;
  if (is_down(key) && *cursor + 1 < count) ++*cursor;
  // Compared before subtracting, as the values are unsigned. With a page of 20, cursor 50 goes to
  // 30 and cursor 10 to 0.
  if (key == kKeyPageUp) *cursor = *cursor > page ? *cursor - page : 0;
  if (key == kKeyPageDown) *cursor = std::min(count - 1, *cursor + page);
  if (key == kKeyHome) *cursor = 0;
  if (key == kKeyEnd) *cursor = count - 1;
}

// Goes on to the next unread message from `from`, opening another topic if it lies there. A caller
// that wants to pass over the message in view gives the row after it.
void Browser::next_unread(Position from) {
  Position found;
  if (!library_.next_unread(from, &found)) {
    status_ = "No unread messages left.";
    return;
  }
  // Worked out before open_topic(), after which topic_ may already be the new topic.
  const bool other_topic = found.topic != topic_;
  // A message in the topic already in hand needs no reopening, except from the topic list, where
  // topic_ may not be open.
  if ((other_topic || screen_ == Screen::kTopics) && !open_topic(found.topic, false)) return;
  if (view_row(found.row) && other_topic)
    status_ = "Now in " + library_.topics()[found.topic].name + ".";
}

void Browser::go_back() {
  if (screen_ == Screen::kView) {
    // The view can be reached from more than one list, so it goes back to the one it came from. In
    // the message list the cursor moves to the message read last, which may not be the one first
    // opened.
    screen_ = view_from_;
    if (screen_ == Screen::kMessages) message_cursor_ = view_row_;
  } else {
    // Puts the topic cursor on the topic being left, since Tab may have moved on to a different
    // one.
    if (screen_ == Screen::kMessages) topic_cursor_ = topic_;
    screen_ = Screen::kTopics;
  }
}

void Browser::begin_prompt(Prompt prompt, const std::string& label) {
  // From here on dispatch_key() hands keys to the prompt line until it reports done or cancelled.
  prompt_ = prompt;
  prompt_label_ = label;
  input_.clear();
  status_.clear();
  // Both searches share one history, and both saves share another.
  Prompt kind = prompt == Prompt::kSearchTopic ? Prompt::kSearchAll
                : prompt == Prompt::kSaveMbox  ? Prompt::kSave
                                               : prompt;
  prompt_line_.begin(&histories_[kind]);
}

Outcome Browser::finish_prompt() {
  Prompt prompt = prompt_;
  // The prompt is closed before its answer is acted on, so that a follow-up prompt begun further
  // down stays open.
  prompt_ = Prompt::kNone;
  // An empty answer does nothing, which also keeps hits_for_ from being set to an empty search.
  if (input_.empty()) return {};
  if (prompt == Prompt::kAttachmentWhich || prompt == Prompt::kAttachmentPath) {
    finish_attachment_prompt(prompt);
    return {};
  }
  if (prompt == Prompt::kSave || prompt == Prompt::kSaveMbox) {
    save_message(input_, prompt == Prompt::kSaveMbox);
    return {};
  }
  if (prompt == Prompt::kPipe) {
    // The command is not run here; the Outcome carries it to the caller together with the message
    // text.
    Outcome outcome;
    outcome.pipe = true;
    outcome.pipe_command = input_;
    outcome.pipe_text = message_for_pipe();
    return outcome;
  }
  // -1 stands for every topic; otherwise the search keeps to the topic in hand.
  const int only = prompt == Prompt::kSearchTopic ? static_cast<int>(topic_) : -1;
  std::vector<SearchHit> hits = library_.search(input_, only);
  // Returning here leaves the earlier results and the current screen as they were.
  if (hits.empty()) {
    status_ = "Not found: " + safe_line(input_);
    return {};
  }
  hits_ = std::move(hits);
  hits_for_ = input_;
  hit_cursor_ = 0;
  hit_top_ = 0;
  // A new search made from the results keeps the first one's return point; otherwise going back
  // would lead to the results themselves.
  if (screen_ != Screen::kResults) {
    // Back from the results goes to where the search began: the topic list, or the message list of
    // the topic in hand.
    results_from_ = screen_ == Screen::kTopics ? Screen::kTopics : Screen::kMessages;
    results_topic_ = topic_;
    // From the view the place to return to is the row being read, which may differ from the list's
    // cursor.
    results_row_ = screen_ == Screen::kView ? view_row_ : message_cursor_;
  }
  screen_ = Screen::kResults;
  status_ = std::to_string(hits_.size()) +
            (hits_.size() == 1 ? " message holds " : " messages hold ") + "\"" + safe_line(input_) +
            "\".";
  return {};
}

// Handles the keys that mean the same on every screen. *handled is set first and taken back only
// in the final branch, so a resize counts as handled though it does nothing.
Outcome Browser::keys_common(int key, bool* handled) {
  *handled = true;
  Outcome outcome;
  if (key == kCtrlC || key == 'Q') {
    outcome.quit = true;
  } else if (key == 'h' || key == '?') {
    // before_help_ must not become the help screen itself, or leaving help would lead back into
    // it.
    if (screen_ != Screen::kHelp) before_help_ = screen_;
    screen_ = Screen::kHelp;
    help_top_ = 0;
  } else if (key == '\t' || key == 'N') {
    // The view starts at the row after the message on show, while the message list starts at its
    // cursor, so an unread message under the cursor is read first.
    if (screen_ == Screen::kView)
      next_unread(Position{topic_, view_row_ + 1});
    else if (screen_ == Screen::kMessages)
      next_unread(Position{topic_, message_cursor_});
    else if (start_pending_ && topic_cursor_ == start_.topic)
      next_unread(start_);  // the first new message of the log, then on from there
    else
      next_unread(Position{topic_cursor_, 0});
    // The start position serves once: after a Tab or N on any screen, the topic list begins at row
    // 0 of the topic under the cursor.
    start_pending_ = false;
  } else if (key == 'S') {
    begin_prompt(Prompt::kSearchAll, "Search every topic for: ");
  } else if (key == 'm') {
    outcome = write(Writing::kNewMail, 0, false);
  } else if (key == 'R') {
    open_replies();
  } else if (key == '/') {
    // These screens have no single topic in hand, so "/" searches every topic, as "S" does.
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

// Offers a key to one handler after another: an open choice, the prompt, the help screen, the
// shared keys, keys_peers() and last the screen's own. The order matters, as a letter typed into a
// prompt must not act as a command.
Outcome Browser::dispatch_key(int key) {
  if (choice_ != Choice::kNone) return handle_choice(key);
  if (prompt_ != Prompt::kNone) {
    // The prompt line gets the key as it came; Enter and Backspace are brought to one code each
    // only further down.
    switch (prompt_line_.key(key)) {
      case PromptLine::Result::kDone:
        input_ = prompt_line_.text();
        return finish_prompt();
      case PromptLine::Result::kCancelled:
        prompt_ = Prompt::kNone;
        status_ = "Cancelled.";
        break;
      case PromptLine::Result::kEditing:
        break;
    }
    return {};
  }
  // Terminals differ in what these keys send, so the handlers below need to know only one code for
  // each.
  if (key == '\n' || key == '\r') key = kKeyEnter;
  if (key == 127 || key == 8) key = kKeyBackspace;
  // A status message lasts until the next real key; resizing the window must not wipe it.
  if (key != kKeyResize) status_.clear();
  if (screen_ == Screen::kHelp) {
    if (key == kCtrlC || key == 'Q') return leaving();
    // There is no upper limit here because layout_help() pulls the offset back when it draws.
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
  outcome = keys_peers(key, &handled);
  // keys_common() reports through `handled`, not through the Outcome, since an empty Outcome is
  // also a valid answer to a key that was handled.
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
    // The help screen has already returned above; the case is listed so that the switch names it.
    case Screen::kHelp:
    case Screen::kUrls:
      break;
  }
  return {};
}

// Scrolls by the least that brings the cursor into the window. With height 10 and top 0, cursor 12
// moves the top to 3, which shows rows 3 to 12.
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
    // Rows count from 0 and are shown from 1, so the first of twelve reads "(1 of 12)".
    case Screen::kView: {
      where = library_.topics()[topic_].name + " #" + std::to_string(view_ref_.number) + " (" +
              std::to_string(view_row_ + 1) + " of " +
              std::to_string(library_.threads(topic_).size()) + ")";
      break;
    }
    // The results screen also shows the flagged messages. An empty hits_for_ tells them apart, as
    // finish_prompt() never stores an empty search.
    case Screen::kResults:
      where =
          hits_for_.empty() ? "flagged messages" : "search for \"" + safe_line(hits_for_) + "\"";
      break;
    case Screen::kUrls:
      where = "web addresses of #" + std::to_string(view_ref_.number);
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
      return "Enter:Read q:Back Tab:Next unread h:Help Q:Quit";
    case Screen::kUrls:
      return "Enter:Open in $BROWSER q:Message h:Help Q:Quit";
    case Screen::kReplies:
      return "Enter:Edit d:Drop s:Send again m:Mail q:Back h:Help Q:Quit";
    case Screen::kHelp:
      break;
  }
  return "Any key: back  j/k: scroll";
}

void Browser::layout_help(std::vector<Row>* body, int height, int columns) {
  std::size_t lines = 0;
  while (kHelpText[lines] != nullptr) ++lines;
  const std::size_t h = static_cast<std::size_t>(std::max(1, height));
  // Keeps the last page full and writes the offset back, so that scrolling past the end does not
  // add up. With 80 lines and height 20, an offset of 75 becomes 60.
  if (help_top_ + h > lines) help_top_ = lines > h ? lines - h : 0;
  for (std::size_t i = help_top_; i < lines && body->size() < h; ++i)
    body->push_back(Row{cut_to(kHelpText[i], columns), false, i == 0});
}

// Builds the whole screen: title, body, the prompt or message row, and the key line. It also
// stores the sizes and scroll offsets that the key handlers use afterwards.
std::vector<Row> Browser::layout(int rows, int columns) {
  // Comes first, so that the title, the body and the counts are all drawn from the same state.
  follow_changes(false);
  columns = std::max(columns, 1);
  // Three rows are kept for the title, the message row and the key line, so 24 rows leave a body
  // of 21.
  const int height = std::max(rows - 3, 1);
  // move_cursor() derives its page size from this, so paging matches what was drawn last.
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
    case Screen::kUrls:
      layout_urls(&body, height, columns);
      break;
  }
  // Fills a short body with blank rows, which holds the two rows below it in place.
  body.resize(static_cast<std::size_t>(height));
  std::vector<Row> screen;
  screen.push_back(Row{bar(title(), columns), true});
  for (Row& row : body) screen.push_back(std::move(row));
  // The title is row 0 and the body rows 1 to height, so on 24 rows the prompt stands at 22. It is
  // -1 without a prompt, or when the screen is too short to show it, as with two rows.
  prompt_row_ = prompt_ != Prompt::kNone && height + 1 < rows ? height + 1 : -1;
  // An open prompt takes this row. Without one, trouble_ goes before the status, and the position
  // shows only when both are empty.
  if (prompt_ != Prompt::kNone)
    screen.push_back(Row{prompt_line_.shown(prompt_label_, columns, &prompt_column_)});
  else
    screen.push_back(Row{cut_to(!trouble_.empty() ? trouble_
                                : status_.empty() ? position
                                                  : status_,
                                columns)});
  screen.push_back(Row{bar(help_line(), columns), true});
  // A terminal of fewer than four rows shows what fits, from the top.
  screen.resize(static_cast<std::size_t>(std::max(rows, 0)));
  return screen;
}

}  // namespace reader
