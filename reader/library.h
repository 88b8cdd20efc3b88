// The library is the reading side of a home directory: it holds the topics of JOINED.TXT (the mail
// topic first, the others in JOINED.TXT's order), their messages, what has been read, the new
// messages of NEW_MESS.LOG, threads and searches. It never writes a topic file, an index or
// JOINED.TXT; the read marks are the only file it writes.
#ifndef CORVANE_READER_LIBRARY_H
#define CORVANE_READER_LIBRARY_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "format/check_state.h"
#include "reader/read_marks.h"
#include "reader/score_rules.h"
#include "reader/sort_order.h"
#include "reader/topic_messages.h"
#include "reader/topic_watch.h"

namespace reader {

// Holds a topic's counts for the topic list.
struct TopicCounts {
  std::size_t messages = 0;
  std::size_t unread = 0;
  TopicSource source = TopicSource::kMissing;
  bool counted = false;
};

// A row of a threaded message list gives the message's place in number order and how deep it stands
// below the message it comments on.
struct ThreadRow {
  std::uint32_t place = 0;
  std::uint16_t depth = 0;
};

// Holds a message found by a search.
struct SearchHit {
  std::size_t topic = 0;
  std::uint32_t number = 0;
  std::string line;  // the first line that holds the text, as it lies in the file
};

// Says where a walk through the unread messages stands or goes.
struct Position {
  std::size_t topic = 0;
  std::size_t row = 0;  // in the topic's thread order
};

class Library {
 public:
  // Reads JOINED.TXT, the check's state and the read marks of the home (given in TRDIR's one form).
  // Returns 0, or -1 with a reason.
  int open(const std::string& home, std::string* error);

  const std::string& home() const { return home_; }
  const std::vector<Topic>& topics() const { return topics_; }
  // Returns the topic named conference/topic (matched exactly, else without regard to case), or -1.
  int find_topic(std::string_view name) const;

  // Opens the messages of a topic now; only one topic at a time is open. Returns null with a reason
  // when its file cannot be read.
  TopicMessages* messages(std::size_t topic, std::string* error);
  // Returns a topic's counts, which are counted when first asked for.
  const TopicCounts& counts(std::size_t topic);

  // Returns the thread order of the open topic: replies stand under the message they comment on,
  // and each level is in number order.
  const std::vector<ThreadRow>& threads(std::size_t topic);

  bool is_read(std::size_t topic, std::uint32_t number) const;
  // Marks a message read or unread and saves the marks at once. Returns 0, or -1 with a reason when
  // the marks could not be saved.
  int mark(std::size_t topic, std::uint32_t number, bool read, std::string* error);
  // Marks every message of a topic read and saves once. When *marked is given, it gets the numbers
  // this marked (those that were unread before), so that they can be marked unread again.
  int mark_topic_read(std::size_t topic, std::string* error,
                      std::vector<std::uint32_t>* marked = nullptr);
  // Marks the numbers read or unread and saves once. Returns 0, or -1 with a reason.
  int mark_numbers(std::size_t topic, const std::vector<std::uint32_t>& numbers, bool read,
                   std::string* error);

  // Finds the first unread message at or after `from` in the walk order (the topics in turn, each
  // in thread order), going round once; false when every message is read.
  bool next_unread(Position from, Position* found);
  // Finds where reading starts: the first message of the last cycle that NEW_MESS.LOG names and
  // that is not read yet; else the first unread message; else the first topic. The last cycle's
  // lines are the log's last ones, as many as the cycle log says it filed (the whole log when there
  // is no cycle log), so the start costs what the last cycle filed, not what the log has grown to.
  Position start_position();

  // Returns the messages that hold `text`, in one topic or in all (topic -1), each topic's messages
  // in number order. Letters match in any case, by Unicode's full case folding (case_fold.h).
  std::vector<SearchHit> search(std::string_view text, int topic);

  // Returns the line of --list for a topic.
  std::string list_line(std::size_t topic);

  // Sets the order of the message lists (threads, unless the user chose another); the open topic's
  // list is made again in that order.
  void set_sort_order(SortOrder order) {
    sort_order_ = order;
    threads_made_ = false;
    threads_.clear();
  }
  SortOrder sort_order() const { return sort_order_; }

  // Kill and score rules work as follows: a message they hide leaves the lists and is not counted;
  // one they mark read is not counted as unread and is marked read when its topic's list is made;
  // score_of tells which ones are raised and lowered. The rules must be set before the counts are
  // asked for.
  void set_score_rules(ScoreRules rules) { score_ = std::move(rules); }
  // Reads the home's SCORE.TXT (no file means no rules) and sets its rules; returns what did not
  // parse, or why the file could not be read.
  std::vector<std::string> load_score_rules();
  // Returns the verdict on a message of the open topic's list, by its place.
  ScoreAction score_of(std::uint32_t place) const {
    return place < open_scores_.size() ? open_scores_[place] : ScoreAction::kNone;
  }
  // These follow the cycles that run while the reader is open. refresh() looks at the home's files
  // and the open topic's files (a few stats). A topic whose file, index or check's state changed is
  // read anew when it is next asked for, and its counts are counted again; new JOINED.TXT topics
  // are taken in, and so are marks that another reader saved. Returns true when anything changed.
  bool refresh();
  // Counts up each time the topics are read anew from JOINED.TXT, since a topic known before by its
  // place must then be found again by name.
  std::uint64_t topics_version() const { return topics_version_; }
  // Counts up each time a topic is found changed, since a row or place of it known before must then
  // be found again by message number.
  std::uint64_t version(std::size_t topic) const {
    return topic < kept_.size() ? kept_[topic].version : 0;
  }
  // Reads message `number` of a topic and its bytes, and checks that they are that message (its
  // separator and header line, or the mail's own lines). When they are not, the topic is read anew
  // and the message is found again by number. Returns 0, or -1 with a reason (the message is not
  // there, or cannot be read).
  int read_message(std::size_t topic, std::uint32_t number, MessageRef* ref, std::string* text,
                   std::string* error);
  // Is true while marks wait to be saved because a save failed; save_marks tries again and returns
  // 0, or -1 with a reason.
  bool marks_unsaved() const { return marks_.pending(); }
  int save_marks(std::string* error);

 private:
  // Holds what is known of a topic's files, so that a change can be told.
  struct Kept {
    TopicFiles files;
    bool watched = false;
    TopicStamp stamp;
    bool stamped = false;
    bool in_state = false;
    format::TopicState state;
    std::uint64_t version = 0;
  };
  int read_topics(std::vector<Topic>* topics, std::string* error);
  // Takes the topic's stamp and its check's state now. Returns true when they differ from the ones
  // kept; the topic's counts are then to be counted again and its version counts up.
  bool restamp(std::size_t topic);
  void forget_open();
  int saved_or_error(std::string* error);

  HomeWatch home_watch_;
  std::vector<Kept> kept_;
  std::uint64_t topics_version_ = 0;

  std::string home_;
  std::vector<Topic> topics_;
  std::vector<TopicCounts> counts_;
  format::CheckState state_;
  ReadMarks marks_;
  TopicMessages open_;
  std::size_t open_topic_ = static_cast<std::size_t>(-1);
  std::vector<ThreadRow> threads_;
  bool threads_made_ = false;
  SortOrder sort_order_ = SortOrder::kThread;

  ScoreAction judge(std::size_t topic, TopicMessages& m, const MessageRef& ref) const;
  void apply_score(std::size_t topic, TopicMessages& m);
  ScoreRules score_;
  std::vector<ScoreAction> open_scores_;  // of the open topic's list, by place
};

// Returns what the source of a topic is called in the list.
const char* source_word(TopicSource source);

}  // namespace reader

#endif
