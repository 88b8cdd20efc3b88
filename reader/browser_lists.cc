// This file lays out the reader's lists: the topics with their counts, a topic's threaded messages,
// and the results of a search.
#include "reader/browser.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/dos.h"
#include "reader/browser_parts.h"

namespace reader {

using namespace browser_parts;

// The messages are loaded before any state changes, so on failure the reader stays on its screen
// with its cursors as they were, and only the status row tells why. With on_first_unread false the
// cursor is left on row 0, and a caller such as keys_results then sets the row itself.
bool Browser::open_topic(std::size_t topic, bool on_first_unread) {
  std::string error;
  TopicMessages* m = library_.messages(topic, &error);
  if (m == nullptr) {
    status_ = error;
    return false;
  }
  // Summaries are keyed by place alone, so those of another topic would show its dates and
  // subjects beside this topic's messages. Reopening the same topic keeps them.
  if (topic != topic_) summaries_.clear();
  topic_ = topic;
  topic_cursor_ = topic;
  screen_ = Screen::kMessages;
  message_cursor_ = 0;
  message_top_ = 0;
  // The start position is used up by the first opening of its topic that asks for an unread
  // message. Later openings look for the first unread one instead.
  if (on_first_unread && start_pending_ && topic == start_.topic) {
    message_cursor_ = start_.row;
    start_pending_ = false;
  } else if (on_first_unread) {
    // A message found in another topic is refused, since its row would mean nothing in this list;
    // the cursor then stays on row 0.
    Position found;
    if (library_.counts(topic).unread > 0 && library_.next_unread(Position{topic, 0}, &found) &&
        found.topic == topic)
      message_cursor_ = found.row;
  }
  if (m->source() == TopicSource::kParsed)
    status_ = library_.topics()[topic].name + " has no current index: read by the parser.";
  return true;
}

// The cursor moves first, so the tests below see its new value, and comparing it with the size
// keeps an empty list from being indexed.
Outcome Browser::keys_topics(int key) {
  move_cursor(&topic_cursor_, library_.topics().size(), key);
  if (is_open(key) && topic_cursor_ < library_.topics().size()) open_topic(topic_cursor_, true);
  if (key == 'c' && topic_cursor_ < library_.topics().size()) ask_catch_up(topic_cursor_);
  if (key == 'u') undo_catch_up();
  if (key == 'p') return write(Writing::kNewPost, topic_cursor_, false);
  return {};
}

Outcome Browser::keys_messages(int key) {
  const std::size_t count = library_.threads(topic_).size();
  move_cursor(&message_cursor_, count, key);
  if (is_open(key) && message_cursor_ < count) view_row(message_cursor_);
  if (is_back(key)) {
    screen_ = Screen::kTopics;
    // Search results can change topic_ without moving topic_cursor_, so the topic list is put back
    // on the topic being left.
    topic_cursor_ = topic_;
  }
  std::string error;
  if (key == 'c') ask_catch_up(topic_);
  if (key == 'u' && message_cursor_ < count) {
    TopicMessages* m = library_.messages(topic_, &error);
    MessageRef ref;
    std::string text;
    // The message is marked only once its bytes are the message that the list names.
    if (m != nullptr && m->at(library_.threads(topic_)[message_cursor_].place, &ref)) {
      // The number is copied because read_message is handed ref to write to, and the marking below
      // must concern the message that the cursor was on.
      const std::uint32_t number = ref.number;
      if (library_.read_message(topic_, number, &ref, &text, &error) != 0)
        status_ = safe_line(error);
      else if (library_.mark(topic_, number, !library_.is_read(topic_, number), &error) != 0)
        marks_trouble(error);
      follow_changes(false);
    }
  }
  if (key == 'f' && message_cursor_ < count) return write(Writing::kFollowUp, topic_, true);
  if (key == 'r' && message_cursor_ < count) return write(Writing::kMailReply, topic_, true);
  if (key == 'p') return write(Writing::kNewPost, topic_, false);
  return {};
}

void Browser::keys_results(int key) {
  move_cursor(&hit_cursor_, hits_.size(), key);
  if (is_back(key)) {
    // Opening a hit changes topic_, so going back reopens the topic the search came from rather
    // than only switching screens. open_topic puts the cursor on row 0, hence the row is restored
    // after it. If the topic cannot be opened, the topic list is shown with the error on the
    // status row.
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
    // A hit carries a message number and find turns it into a place, but view_row takes a row of
    // the threaded order, so the rows are searched for that place.
    for (std::size_t r = 0; r < rows.size(); ++r) {
      if (rows[r].place == place) {
        view_row(r);  // from the results, back to them
        return;
      }
    }
  }
}

// Each summary is made when its row is first drawn and then kept. The returned reference survives
// later insertions, because std::map does not move its elements, but not a clear of summaries_.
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

void Browser::layout_topics(std::vector<Row>* body, int height, int columns) {
  const std::vector<Topic>& topics = library_.topics();
  body->push_back(Row{cut_to("  Topic                           Messages Unread", columns)});
  // The heading takes one row, so with a height of 21 the cursor is kept within 20 topics. The
  // loop counts the heading through body->size(): from topic 5 it draws topics 5 to 24.
  const int rows = height - 1;
  keep_cursor_visible(topic_cursor_, &topic_top_, rows);
  for (std::size_t t = topic_top_;
       t < topics.size() && body->size() < static_cast<std::size_t>(height); ++t) {
    const TopicCounts& c = library_.counts(t);
    char counts[32];
    // The widths 8 and 6, after a 2-column mark and a 31-column name, put the counts under their
    // headings.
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
    // Each level of reply indents by two columns, so depth 3 gives six spaces before "> ". The cap
    // keeps deep threads from pushing the subject off the row.
    std::string indent(std::min<std::size_t>(rows[r].depth, kIndentMax) * 2, ' ');
    std::string line =
        std::string(unread ? "N" : " ") + number + "  " + padded(safe_line(ref.author), 15) + " " +
        padded(cut_to(safe_line(summary.date), kSummaryDateWidth), kSummaryDateWidth) + "  " +
        indent + (rows[r].depth > 0 ? "> " : "") + safe_line(summary.subject);
    // Column 1 is the first of the number's seven, blank for numbers of up to six digits: a
    // flagged, unread 42 turns from "N     42" into "N*    42". A seven-digit number fills it and
    // gets no mark, as a digit would be lost. A flag takes precedence over a score.
    const ScoreAction score = library_.score_of(rows[r].place);
    if (flags_.is_flagged(library_.topics()[topic_].name, ref.number) && line[1] == ' ')
      line[1] = '*';
    else if ((score == ScoreAction::kRaise || score == ScoreAction::kLower) && line[1] == ' ')
      line[1] = score == ScoreAction::kRaise ? '+' : '-';
    body->push_back(Row{r == message_cursor_ ? bar(line, columns) : cut_to(line, columns),
                        r == message_cursor_, unread});
  }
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
    // A line of blanks only becomes empty text; the test is needed because substr throws when
    // given npos as its start.
    text = first == std::string::npos ? std::string() : text.substr(first);
    // The mark is looked up at each layout, so a hit that has been read since the search loses its
    // "N".
    const bool unread = !library_.is_read(hit.topic, hit.number);
    std::string line = std::string(unread ? "N " : "  ") +
                       padded(safe_line(library_.topics()[hit.topic].name), 31) + number + "  " +
                       safe_line(text);
    body->push_back(Row{i == hit_cursor_ ? bar(line, columns) : cut_to(line, columns),
                        i == hit_cursor_, unread});
  }
}

}  // namespace reader
