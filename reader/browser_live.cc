// This file runs the reader while cycles run: each key first looks at the home's files, and a topic
// that is read anew keeps the cursor and the view on the messages they were on. Catch-up asks first
// and can be undone; a failure to save the marks stays on the screen, and leaving asks about it.
#include <algorithm>

#include "reader/browser.h"
#include "reader/browser_parts.h"

namespace reader {

using namespace browser_parts;

// The files are looked at before the key acts, so the key meets the rows as they are now, and the
// place is recorded after it, so that the next change can be followed from there. A key goes to
// answer_live_choice() while the catch-up or leave question is open, and to dispatch_key()
// otherwise.
Outcome Browser::handle_key(int key) {
  follow_changes(true);
  if (key != kKeyResize) trouble_.clear();
  // This is read before the key is answered, because answer_live_choice() clears choice_. It lets
  // a y to the leave question quit without another try at saving.
  const bool asked_to_leave = choice_ == Choice::kLeaveUnsaved;
  Outcome outcome =
      choice_ == Choice::kCatchUp || asked_to_leave ? answer_live_choice(key) : dispatch_key(key);
  if (outcome.quit && !asked_to_leave && choice_ == Choice::kNone && library_.marks_unsaved()) {
    std::string error;
    if (library_.save_marks(&error) != 0) {
      outcome.quit = false;
      choice_ = Choice::kLeaveUnsaved;
      status_ = "The read marks could not be saved: leave anyway? y/n";
    }
  }
  remember_place();
  return outcome;
}

// The refresh is done here, so follow_changes() is told not to repeat it.
bool Browser::idle() {
  if (!library_.refresh()) return false;
  follow_changes(false);
  remember_place();
  return true;
}

void Browser::follow_changes(bool look) {
  if (look) library_.refresh();
  const std::vector<Topic>& topics = library_.topics();
  if (library_.topics_version() != seen_topics_version_) {
    // The topics were read anew, so each place is found again by its name.
    auto place_of = [&](std::size_t old, std::size_t otherwise) {
      // An old index is turned into a name and the name into its new index. If the list a, b, c
      // becomes b, c, a cursor at 2 goes to 1; if it becomes a, b, the name is gone, so 2 is kept
      // and then cut to the last index, 1.
      if (old >= seen_names_.size()) return otherwise;
      const int found = library_.find_topic(seen_names_[old]);
      return found < 0 ? otherwise : static_cast<std::size_t>(found);
    };
    const std::size_t last = topics.empty() ? 0 : topics.size() - 1;
    const std::size_t before = topic_;
    topic_ = std::min(place_of(topic_, topic_), last);
    topic_cursor_ = std::min(place_of(topic_cursor_, topic_cursor_), last);
    results_topic_ = std::min(place_of(results_topic_, results_topic_), last);
    std::vector<SearchHit> kept;
    for (SearchHit& hit : hits_) {
      // The size of the list, which is no valid index, stands for a lost topic here, so its hits
      // are dropped and not moved to a neighbour.
      const std::size_t found = place_of(hit.topic, topics.size());
      if (found == topics.size()) continue;
      hit.topic = found;
      kept.push_back(std::move(hit));
    }
    hits_ = std::move(kept);
    hit_cursor_ = std::min(hit_cursor_, hits_.empty() ? 0 : hits_.size() - 1);
    start_pending_ = false;
    seen_topics_version_ = library_.topics_version();
    // The old names may be replaced only now, since place_of reads them for the lookups above.
    seen_names_.clear();
    for (const Topic& t : topics) seen_names_.push_back(t.name);
    if (topic_ != before || topics.empty()) {
      summaries_.clear();
      cursor_known_ = false;
    }
    // A topic that left the list leaves nothing to stand in for it.
    if (topics.empty() && screen_ != Screen::kHelp) screen_ = Screen::kTopics;
  }
  if (topics.empty() || library_.version(topic_) == seen_version_) return;
  // The open topic was read anew, so its rows are found again by number.
  summaries_.clear();
  start_pending_ = false;
  seen_version_ = library_.version(topic_);
  if (cursor_known_) message_cursor_ = row_of(cursor_number_, message_cursor_);
  if (screen_ == Screen::kView || view_from_ == Screen::kMessages)
    view_row_ = row_of(view_ref_.number, view_row_);
  if (screen_ == Screen::kView) message_cursor_ = view_row_;
  const std::size_t count = library_.threads(topic_).size();
  // A shorter list pulls the cursor in: row 5 of a list that now has 3 rows becomes 2, and an
  // empty list gives 0.
  if (message_cursor_ >= count) message_cursor_ = count > 0 ? count - 1 : 0;
}

void Browser::remember_place() {
  seen_topics_version_ = library_.topics_version();
  if (seen_names_.size() != library_.topics().size()) {
    seen_names_.clear();
    for (const Topic& t : library_.topics()) seen_names_.push_back(t.name);
  }
  if (library_.topics().empty()) return;
  cursor_known_ = false;
  if (screen_ == Screen::kMessages || screen_ == Screen::kView) {
    std::string error;
    TopicMessages* m = library_.messages(topic_, &error);
    const std::vector<ThreadRow>& rows = library_.threads(topic_);
    MessageRef ref;
    if (m != nullptr && message_cursor_ < rows.size() && m->at(rows[message_cursor_].place, &ref)) {
      cursor_number_ = ref.number;
      cursor_known_ = true;
    }
  }
  seen_version_ = library_.version(topic_);
}

// Goes from the number to its place in the topic, and from there to the row that holds this place.
// If find() gives place 3 and the rows hold the places 0, 3, 1, 2, the answer is row 1. The
// caller's fallback comes back when the topic cannot be had or the number is not found.
std::size_t Browser::row_of(std::uint32_t number, std::size_t otherwise) {
  std::string error;
  TopicMessages* m = library_.messages(topic_, &error);
  const std::size_t place = m == nullptr ? TopicMessages::kNotFound : m->find(number);
  const std::vector<ThreadRow>& rows = library_.threads(topic_);
  for (std::size_t r = 0; place != TopicMessages::kNotFound && r < rows.size(); ++r) {
    if (rows[r].place == place) return r;
  }
  return otherwise;
}

void Browser::ask_catch_up(std::size_t topic) {
  const TopicCounts& c = library_.counts(topic);
  const std::string& name = library_.topics()[topic].name;
  if (c.unread == 0) {
    status_ = "Every message of " + safe_line(name) + " is read already.";
    return;
  }
  // The name is kept and not the index, since the topics may be read anew before the answer comes.
  catch_up_topic_ = name;
  choice_ = Choice::kCatchUp;
  status_ =
      "Mark all " + std::to_string(c.messages) + " messages of " + safe_line(name) + " read? y/n";
}

Outcome Browser::answer_live_choice(int key) {
  const Choice choice = choice_;
  // One key settles the question, and every key but y or Y counts as no.
  choice_ = Choice::kNone;
  const bool yes = key == 'y' || key == 'Y';
  if (choice == Choice::kLeaveUnsaved) {
    if (yes) return leaving();
    status_ = "Still here: the read marks wait to be saved.";
    return {};
  }
  const int topic = library_.find_topic(catch_up_topic_);
  if (!yes || topic < 0) {
    status_ = "Nothing was marked.";
    return {};
  }
  std::string error;
  std::vector<std::uint32_t> marked;
  if (library_.mark_topic_read(static_cast<std::size_t>(topic), &error, &marked) != 0) {
    marks_trouble(error);
  } else {
    status_ = "Marked " + std::to_string(marked.size()) + " messages of " +
              safe_line(catch_up_topic_) + " read; u in the topic list undoes it.";
  }
  // Both outcomes come here, so u can also take back numbers that were reported before a failure.
  // A later catch-up replaces these, which leaves one step of undo.
  undo_topic_ = catch_up_topic_;
  undo_numbers_ = std::move(marked);
  return {};
}

void Browser::undo_catch_up() {
  const int topic = undo_topic_.empty() ? -1 : library_.find_topic(undo_topic_);
  if (topic < 0 || undo_numbers_.empty()) {
    status_ = "There is no catch-up to undo.";
    return;
  }
  std::string error;
  // After a failure the name and the numbers stay, so u can be pressed again.
  if (library_.mark_numbers(static_cast<std::size_t>(topic), undo_numbers_, false, &error) != 0) {
    marks_trouble(error);
    return;
  }
  status_ = "Marked the " + std::to_string(undo_numbers_.size()) + " messages of " +
            safe_line(undo_topic_) + " unread again.";
  undo_topic_.clear();
  undo_numbers_.clear();
}

// The text is kept apart from status_, so a later status text does not replace it; handle_key()
// clears it at the next key other than a resize.
void Browser::marks_trouble(const std::string& error) { trouble_ = safe_line(error); }

}  // namespace reader
