// This file holds what users of other readers reach for: piping a message to a command or showing
// it through the pager, saving it to a host path or in mbox form, flags and the list of flagged
// messages, and the web addresses of a message.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/clock.h"
#include "platform/dos.h"
#include "platform/host_save.h"
#include "reader/browser.h"
#include "reader/browser_parts.h"
#include "reader/mbox.h"
#include "reader/urls.h"

namespace reader {

using namespace browser_parts;

void Browser::set_folders(const std::string& started_in, const std::string& home) {
  started_in_ = started_in;
  user_home_ = home;
}

// When the result is false, *row and *column are left as they were, so the caller must test it
// before using them.
bool Browser::prompt_cursor(int* row, int* column) const {
  if (prompt_ == Prompt::kNone || prompt_row_ < 0) return false;
  *row = prompt_row_;
  *column = prompt_column_;
  return true;
}

void Browser::ran(const ProgramRun& run) {
  if (!run.started)
    status_ = "Cannot start " + safe_line(run.what) + ": " + safe_line(run.trouble) + ".";
  else if (run.exit_code != 0)
    status_ = safe_line(run.what) + " ended with exit code " + std::to_string(run.exit_code) + ".";
}

// Returns the message the way a program reads a text, with LF line ends.
std::string Browser::message_for_pipe() const {
  std::string out;
  out.reserve(view_text_.size());
  for (std::size_t i = 0; i < view_text_.size(); ++i) {
    // CR LF becomes LF, while a CR on its own or as the last byte is kept.
    if (view_text_[i] == '\r' && i + 1 < view_text_.size() && view_text_[i + 1] == '\n') continue;
    out += view_text_[i];
  }
  return out;
}

// The bytes are the message as filed, not the decoded view, and mbox_message() puts them in mbox
// form if that is asked for. save_target() decides whether the path is a DOS one or a host one.
// Either way the bytes are added to the end of the file, so several messages can be saved to one.
void Browser::save_message(const std::string& typed, bool mbox) {
  const SaveTarget target = save_target(typed, started_in_, user_home_);
  std::string bytes = view_text_;
  if (mbox) {
    MboxFacts facts;
    facts.mail = library_.topics()[topic_].mail;
    facts.author = view_ref_.author;
    // The time is taken from the second line, the one after the separator. With line feeds at 26
    // and 60, the part handed to header_asctime() starts at 27 and is 33 bytes long.
    std::size_t first_end = view_text_.find('\n');
    std::size_t second_end =
        first_end == std::string::npos ? first_end : view_text_.find('\n', first_end + 1);
    if (!facts.mail && second_end != std::string::npos)
      facts.when = header_asctime(
          std::string_view(view_text_).substr(first_end + 1, second_end - first_end - 1));
    // A mail, a text with fewer than two line ends or a header that gives no time falls back to
    // the present time.
    if (facts.when.empty()) facts.when = platform::now_text("%a %b %e %H:%M:%S %Y");
    const MessageSummary& summary = summary_of(library_.threads(topic_)[view_row_].place);
    facts.subject = summary.subject;
    facts.topic = library_.topics()[topic_].name + " #" + std::to_string(view_ref_.number);
    bytes = mbox_message(view_text_, facts);
  }
  std::string written = target.path;
  int failed = 0;
  if (target.dos) {
    platform::Stream out;
    // The first step that fails ends the chain. The result of close() counts too, so an error that
    // shows up only there is still told as a failed save.
    failed = out.open(target.path.c_str(), "ab") != 0 ||
             out.write(bytes.data(), bytes.size()) != bytes.size() || out.close() != 0;
    platform::Resolved resolved;
    // The message is written by now, so a path that cannot be resolved only makes the status text
    // name it without its host form.
    if (!failed && platform::resolve_path(target.path.c_str(), &resolved) == 0)
      written = resolved.dos_path + " (" + resolved.host_path + ")";
  } else {
    failed = platform::append_host_file(target.path, bytes) != 0;
  }
  if (failed) {
    status_ = "Cannot save to " + safe_line(target.path) + ": " + std::strerror(errno) + ".";
    return;
  }
  status_ = "Saved " + library_.topics()[topic_].name + " #" + std::to_string(view_ref_.number) +
            (mbox ? " in mbox form" : "") + " to " + safe_line(written) + ".";
}

void Browser::toggle_flag(std::size_t topic, std::uint32_t number) {
  if (!flags_loaded_) {
    // The flags are loaded at first use. When that fails, nothing is set, so a list that could not
    // be read is not replaced by one that holds just the new flag.
    flags_loaded_ = flags_.load(library_.home()) == 0;
    if (!flags_loaded_) {
      status_ = std::string("Cannot read TRFLAGS.TXT: ") + std::strerror(errno) + ".";
      return;
    }
  }
  const std::string& name = library_.topics()[topic].name;
  // This is the state wanted after the key, the opposite of the stored one.
  const bool flagged = !flags_.is_flagged(name, number);
  if (flags_.set(name, number, flagged) != 0) {
    status_ = std::string("Cannot save TRFLAGS.TXT: ") + std::strerror(errno) + ".";
    return;
  }
  status_ = (flagged ? "Flagged: #" : "No longer flagged: #") + std::to_string(number) + ".";
}

void Browser::list_flagged() {
  if (!flags_loaded_ && flags_.load(library_.home()) != 0) {
    status_ = std::string("Cannot read TRFLAGS.TXT: ") + std::strerror(errno) + ".";
    return;
  }
  flags_loaded_ = true;
  std::vector<SearchHit> hits;
  for (const auto& [name, number] : flags_.all()) {
    // Flags are kept by topic name and message number, so each is looked up afresh. One whose
    // topic or message is gone is passed over here but stays in flags_.
    const int topic = library_.find_topic(name);
    if (topic < 0) continue;
    SearchHit hit{static_cast<std::size_t>(topic), number, ""};
    std::string error;
    TopicMessages* m = library_.messages(hit.topic, &error);
    MessageRef ref;
    const std::size_t place = m == nullptr ? TopicMessages::kNotFound : m->find(number);
    if (place == TopicMessages::kNotFound || !m->at(place, &ref)) continue;
    hit.line = m->summary(ref).subject;
    hits.push_back(std::move(hit));
  }
  // This is tested after the lookups, so flags that all point to lost messages end here too, with
  // the screen unchanged.
  if (hits.empty()) {
    status_ = "No message is flagged (F flags the message in hand).";
    return;
  }
  summaries_.clear();
  // A list opened over other results keeps their way back, so the place from before the first
  // results is not lost.
  if (screen_ != Screen::kResults) {
    results_from_ = screen_ == Screen::kTopics ? Screen::kTopics : Screen::kMessages;
    results_topic_ = topic_;
    results_row_ = screen_ == Screen::kView ? view_row_ : message_cursor_;
  }
  hits_ = std::move(hits);
  hits_for_.clear();
  hit_cursor_ = hit_top_ = 0;
  screen_ = Screen::kResults;
  status_ = std::to_string(hits_.size()) + (hits_.size() == 1 ? " message is" : " messages are") +
            " flagged.";
}

void Browser::open_urls() {
  urls_ = find_urls(view_text_);
  if (urls_.empty()) {
    status_ = "This message holds no web address.";
    return;
  }
  url_cursor_ = url_top_ = 0;
  screen_ = Screen::kUrls;
}

Outcome Browser::keys_urls(int key) {
  Outcome outcome;
  move_cursor(&url_cursor_, urls_.size(), key);
  if (is_back(key)) screen_ = Screen::kView;
  // The command is handed to the caller in the outcome, and ran() is what puts a failed start or a
  // nonzero exit code in the status text. An unset BROWSER is passed on as an empty string.
  if (is_open(key) && url_cursor_ < urls_.size()) {
    const char* browser = std::getenv("BROWSER");
    outcome.program = browser_command(browser != nullptr ? browser : "", urls_[url_cursor_]);
    if (outcome.program.empty()) status_ = "Set BROWSER to the program that opens web addresses.";
  }
  return outcome;
}

void Browser::layout_urls(std::vector<Row>* body, int height, int columns) {
  keep_cursor_visible(url_cursor_, &url_top_, height);
  // Rows already in body count towards the height. The row under the cursor is filled with blanks
  // to the full width, while the others are only cut.
  for (std::size_t i = url_top_;
       i < urls_.size() && body->size() < static_cast<std::size_t>(height); ++i) {
    std::string line = std::to_string(i + 1) + "  " + safe_line(urls_[i]);
    body->push_back(
        Row{i == url_cursor_ ? bar(line, columns) : cut_to(line, columns), i == url_cursor_});
  }
}

// Moves the message list to its next order and keeps the cursor on its message.
void Browser::sort_list() {
  const std::vector<ThreadRow>& before = library_.threads(topic_);
  // The place is copied before the order changes, since the reference above may then show the rows
  // in their new order. A message's row differs between orders but its place does not, which is
  // how the loop below finds it again.
  const std::uint32_t place = message_cursor_ < before.size() ? before[message_cursor_].place : 0;
  library_.set_sort_order(next_sort_order(library_.sort_order()));
  const std::vector<ThreadRow>& rows = library_.threads(topic_);
  for (std::size_t r = 0; r < rows.size(); ++r) {
    if (rows[r].place == place) message_cursor_ = r;
  }
  status_ = std::string("Sorted by ") + sort_order_name(library_.sort_order()) + ".";
}

// Handles this file's keys before the screens' own; *handled says whether the key was one of them.
Outcome Browser::keys_peers(int key, bool* handled) {
  *handled = true;
  Outcome outcome;
  const bool view = screen_ == Screen::kView;
  // F in the list needs a row under the cursor, which an empty list does not have; this check
  // guards the index used below.
  const bool list =
      screen_ == Screen::kMessages && message_cursor_ < library_.threads(topic_).size();
  if (view && key == '|') {
    begin_prompt(Prompt::kPipe, "Pipe to command: ");
  } else if (view && key == 'v') {
    outcome.pager = true;
    outcome.pager_text = safe_text(view_text_);
  } else if (view && key == 's') {
    begin_prompt(Prompt::kSave, "Save to file: ");
  } else if (view && key == 'M') {
    begin_prompt(Prompt::kSaveMbox, "Save in mbox form to file: ");
  } else if (view && key == 'U') {
    open_urls();
  } else if (view && key == 'F') {
    toggle_flag(topic_, view_ref_.number);
  } else if (list && key == 'F') {
    std::string error;
    TopicMessages* m = library_.messages(topic_, &error);
    MessageRef ref;
    if (m != nullptr && m->at(library_.threads(topic_)[message_cursor_].place, &ref))
      toggle_flag(topic_, ref.number);
  } else if (screen_ == Screen::kMessages && key == 'o') {
    sort_list();
  } else if (key == 'L' && screen_ != Screen::kReplies) {
    list_flagged();
  } else if (screen_ == Screen::kUrls) {
    // On the address screen every key that gets here counts as handled, even one that does
    // nothing. L is tested earlier and so works there too.
    return keys_urls(key);
  } else {
    *handled = false;
  }
  return outcome;
}

}  // namespace reader
