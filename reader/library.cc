#include "reader/library.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "format/filed_lines.h"
#include "format/joined_line.h"
#include "format/topic_map.h"
#include "platform/dos.h"
#include "reader/case_fold.h"
#include "shared/home_files.h"
#include "shared/line_reader.h"
#include "shared/text_utils.h"

namespace reader {
namespace {

// The replies that the sessions sent are kept in the mail topic's form.
constexpr char kSentTopic[] = "yourmail/sent";
// Marks "no place" in the parent and child links of threads(), where 0 is a real place and cannot
// serve for it.
constexpr std::uint32_t kNone = UINT32_MAX;
// Replies deeper than this are listed at depth 64, so a long chain cannot wrap the 16-bit depth of
// a row.
constexpr std::uint16_t kDepthMax = 64;

// Reads how many lines the last cycle added to NEW_MESS.LOG, as its cycle log says; false when
// there is no cycle log that says it.
bool last_cycle_lines(const std::string& home, unsigned long* count) {
  platform::Stream cycle_log;
  const std::string path = shared::dos_join(home, shared::kCycleLogName);
  if (cycle_log.open(path.c_str(), "r") != 0) return false;
  shared::LineReader lines;
  while (lines.read(cycle_log)) {
    if (format::read_filed_in_run(lines.line(), count)) return true;
  }
  return false;
}

// Finds the offset of the log's last `count` lines by reading from its end; 0 when the log holds no
// more than that.
std::int64_t offset_of_last_lines(platform::Stream& log, unsigned long count) {
  constexpr std::int64_t kBlock = 1 << 16;
  std::vector<char> block(kBlock);
  const std::int64_t length = log.length();
  // The log ends with a line feed, so the count'th line feed before the last one ends the line
  // before the last `count`.
  unsigned long feeds = 0;
  for (std::int64_t end = length; end > 0;) {
    const std::int64_t from = std::max<std::int64_t>(0, end - kBlock);
    const std::size_t size = static_cast<std::size_t>(end - from);
    if (log.seek(from, SEEK_SET) != 0 || log.read(block.data(), size) != size) return 0;
    for (std::size_t i = size; i-- > 0;) {
      if (block[i] != '\n' || from + static_cast<std::int64_t>(i) == length - 1) continue;
      if (++feeds == count) return from + static_cast<std::int64_t>(i) + 1;
    }
    end = from;
  }
  return 0;
}

}  // namespace

const char* source_word(TopicSource source) {
  switch (source) {
    case TopicSource::kIndex:
      return "indexed";
    case TopicSource::kParsed:
      return "parsed";
    case TopicSource::kMissing:
      break;
  }
  return "missing";
}

int Library::read_topics(std::vector<Topic>* topics, std::string* error) {
  const std::string joined = shared::dos_join(home_, shared::kJoinedName);
  std::vector<std::string> lines;
  if (format::read_joined_file(joined.c_str(), &lines) < 0) {
    *error = "cannot read " + joined + ": " + std::strerror(errno);
    return -1;
  }
  std::vector<Topic> mail, others;
  for (const std::string& line : lines) {
    format::LineFields fields;
    if (format::parse_line(line, &fields) != format::LineParse::kRecord) continue;
    Topic topic{fields.topic_name(), fields.path, format::is_mail_topic_file(fields.path, home_)};
    bool seen = false;
    for (const Topic& t : topic.mail ? mail : others) seen = seen || t.name == topic.name;
    if (!seen) (topic.mail ? mail : others).push_back(std::move(topic));
  }
  // The sent replies' file is a topic, listed after the mail, whether or not JOINED.TXT names it.
  const std::string sent_path =
      shared::dos_join(shared::dos_join(home_, format::mail_folder()), shared::kSentName);
  bool sent_listed = false;
  for (Topic& t : mail) {
    t.sent = t.name == kSentTopic;
    sent_listed = sent_listed || t.sent;
  }
  if (!sent_listed && platform::path_exists(sent_path.c_str()))
    mail.push_back(Topic{kSentTopic, sent_path, true, true});
  std::stable_partition(mail.begin(), mail.end(), [](const Topic& t) { return !t.sent; });
  *topics = std::move(mail);
  topics->insert(topics->end(), others.begin(), others.end());
  return 0;
}

int Library::open(const std::string& home, std::string* error) {
  home_ = home;
  // The stamps are taken before the files are read, so that a change made while they are read is
  // seen at the next look.
  home_watch_.watch(home);
  if (read_topics(&topics_, error) != 0) return -1;
  counts_.assign(topics_.size(), TopicCounts{});
  kept_.assign(topics_.size(), Kept{});
  state_.load(home.c_str());
  if (marks_.load(home) != 0) {
    *error =
        "cannot read " + shared::dos_join(home, shared::kMarksName) + ": " + std::strerror(errno);
    return -1;
  }
  return 0;
}

int Library::find_topic(std::string_view name) const {
  for (std::size_t i = 0; i < topics_.size(); ++i) {
    if (topics_[i].name == name) return static_cast<int>(i);
  }
  const std::string wanted = shared::upper(name);
  for (std::size_t i = 0; i < topics_.size(); ++i) {
    if (shared::upper(topics_[i].name) == wanted) return static_cast<int>(i);
  }
  return -1;
}

TopicMessages* Library::messages(std::size_t topic, std::string* error) {
  if (topic >= topics_.size()) return nullptr;
  if (topic != open_topic_) {
    forget_open();
    restamp(topic);
    if (open_.open(topics_[topic], &state_, error) != 0) return nullptr;
    open_topic_ = topic;
  }
  return &open_;
}

const TopicCounts& Library::counts(std::size_t topic) {
  TopicCounts& c = counts_[topic];
  if (c.counted) return c;
  std::string error;
  TopicMessages* m = messages(topic, &error);
  c.counted = true;
  if (m == nullptr) return c;
  c.source = m->source();
  c.messages = m->size();
  MessageRef ref;
  const bool scored = !score_.empty() && score_.applies_to(topics_[topic].name);
  for (std::size_t i = 0; i < m->size(); ++i) {
    if (!m->at(i, &ref)) continue;
    const ScoreAction verdict = scored ? judge(topic, *m, ref) : ScoreAction::kNone;
    if (verdict == ScoreAction::kHide) {
      --c.messages;  // the list leaves it out
      continue;
    }
    if (verdict != ScoreAction::kRead && !is_read(topic, ref.number)) ++c.unread;
  }
  return c;
}

const std::vector<ThreadRow>& Library::threads(std::size_t topic) {
  std::string error;
  TopicMessages* m = messages(topic, &error);
  if (threads_made_ || m == nullptr) return threads_;
  threads_made_ = true;
  const std::size_t n = m->size();
  // One pass over the entries collects the numbers; then each comment's message is looked up among
  // them, since they are in number order.
  std::vector<std::uint32_t> numbers(n, 0), comments(n, 0);
  MessageRef ref;
  for (std::size_t i = 0; i < n; ++i) {
    if (!m->at(i, &ref)) continue;
    numbers[i] = ref.number;
    comments[i] = ref.comment_to;
  }
  std::vector<std::uint32_t> parent(n, kNone), first_child(n, kNone), next_sibling(n, kNone);
  for (std::size_t i = 0; i < n; ++i) {
    if (comments[i] == 0 || comments[i] == numbers[i]) continue;
    auto found = std::lower_bound(numbers.begin(), numbers.end(), comments[i]);
    if (found == numbers.end() || *found != comments[i]) continue;
    std::size_t p = static_cast<std::size_t>(found - numbers.begin());
    if (p != i) parent[i] = static_cast<std::uint32_t>(p);
  }
  // Children are linked from the last to the first, so that each list of them is in number order.
  for (std::size_t i = n; i-- > 0;) {
    if (parent[i] == kNone) continue;
    next_sibling[i] = first_child[parent[i]];
    first_child[parent[i]] = static_cast<std::uint32_t>(i);
  }
  std::vector<bool> seen(n, false);
  threads_.reserve(n);
  std::vector<std::pair<std::uint32_t, std::uint16_t>> stack;
  auto walk = [&](std::uint32_t root) {
    stack.assign(1, {root, 0});
    while (!stack.empty()) {
      auto [at, depth] = stack.back();
      stack.pop_back();
      if (seen[at]) continue;
      seen[at] = true;
      threads_.push_back(ThreadRow{at, depth});
      // The last child is pushed first, so that the first child is taken next.
      std::vector<std::uint32_t> children;
      for (std::uint32_t c = first_child[at]; c != kNone; c = next_sibling[c])
        children.push_back(c);
      for (std::size_t k = children.size(); k-- > 0;) {
        stack.push_back(
            {children[k], static_cast<std::uint16_t>(std::min<int>(depth + 1, kDepthMax))});
      }
    }
  };
  for (std::size_t i = 0; i < n; ++i) {
    if (parent[i] == kNone) walk(static_cast<std::uint32_t>(i));
  }
  // Comments whose parents form a ring have no root, so the first of them is treated as one.
  for (std::size_t i = 0; i < n; ++i) {
    if (!seen[i]) walk(static_cast<std::uint32_t>(i));
  }
  sort_rows(*m, sort_order_, &threads_);
  apply_score(topic, *m);
  return threads_;
}

bool Library::is_read(std::size_t topic, std::uint32_t number) const {
  return topics_[topic].sent || marks_.is_read(topics_[topic].name, number);
}

int Library::mark(std::size_t topic, std::uint32_t number, bool read, std::string* error) {
  if (topics_[topic].sent || !marks_.mark(topics_[topic].name, number, read)) return 0;
  TopicCounts& c = counts_[topic];
  if (c.counted) c.unread = read ? c.unread - std::min<std::size_t>(c.unread, 1) : c.unread + 1;
  return saved_or_error(error);
}

int Library::mark_topic_read(std::size_t topic, std::string* error,
                             std::vector<std::uint32_t>* marked) {
  TopicMessages* m = messages(topic, error);
  if (m == nullptr) return -1;
  MessageRef ref;
  bool changed = false;
  for (std::size_t i = 0; !topics_[topic].sent && i < m->size(); ++i) {
    if (!m->at(i, &ref) || !marks_.mark(topics_[topic].name, ref.number, true)) continue;
    changed = true;
    if (marked != nullptr) marked->push_back(ref.number);
  }
  // The counts are counted afresh when next asked for.
  counts_[topic] = TopicCounts{};
  return changed ? saved_or_error(error) : 0;
}

int Library::mark_numbers(std::size_t topic, const std::vector<std::uint32_t>& numbers, bool read,
                          std::string* error) {
  bool changed = false;
  for (std::uint32_t number : numbers) {
    if (!topics_[topic].sent && marks_.mark(topics_[topic].name, number, read)) changed = true;
  }
  counts_[topic] = TopicCounts{};
  return changed ? saved_or_error(error) : 0;
}

int Library::saved_or_error(std::string* error) {
  // The save takes in marks that another reader saved meanwhile; the counts are then counted again.
  const bool others_saved = home_watch_.marks_changed();
  if (marks_.save() != 0) {
    *error = "cannot save the read marks in " + shared::dos_join(home_, shared::kMarksName) + ": " +
             std::strerror(errno);
    return -1;
  }
  home_watch_.marks_saved();
  if (others_saved) counts_.assign(topics_.size(), TopicCounts{});
  return 0;
}

int Library::save_marks(std::string* error) { return marks_.pending() ? saved_or_error(error) : 0; }

void Library::forget_open() {
  open_.close();
  open_topic_ = static_cast<std::size_t>(-1);
  threads_made_ = false;
  threads_.clear();
}

bool Library::restamp(std::size_t topic) {
  Kept& k = kept_[topic];
  if (!k.watched) {
    k.files.watch(topics_[topic].path);
    k.watched = true;
  }
  const TopicStamp now = k.files.look();
  const format::TopicState* state = state_.find(topics_[topic].path);
  const bool changed = k.stamped && (now != k.stamp || (state != nullptr) != k.in_state ||
                                     (state != nullptr && !(*state == k.state)));
  k.stamp = now;
  k.stamped = true;
  k.in_state = state != nullptr;
  if (state != nullptr) k.state = *state;
  if (changed) {
    ++k.version;
    counts_[topic] = TopicCounts{};
  }
  return changed;
}

bool Library::refresh() {
  const HomeChanges home = home_watch_.look();
  bool changed = false;
  if (home.joined) {
    std::vector<Topic> topics;
    std::string error;
    if (read_topics(&topics, &error) == 0) {
      // What is known of a topic stays with it, matched by its name and file.
      std::vector<TopicCounts> counts(topics.size());
      std::vector<Kept> kept(topics.size());
      for (std::size_t i = 0; i < topics.size(); ++i) {
        for (std::size_t j = 0; j < topics_.size(); ++j) {
          if (topics_[j].name != topics[i].name || topics_[j].path != topics[i].path) continue;
          counts[i] = counts_[j];
          kept[i] = std::move(kept_[j]);
          break;
        }
      }
      forget_open();
      topics_ = std::move(topics);
      counts_ = std::move(counts);
      kept_ = std::move(kept);
      ++topics_version_;
      changed = true;
    }
  }
  if (home.state) state_.load(home_.c_str());
  if (home.marks && marks_.take_in() == 0) {
    counts_.assign(topics_.size(), TopicCounts{});
    changed = true;
  }
  for (std::size_t t = 0; t < topics_.size(); ++t) {
    // Without a change in the home, only the open topic is looked at.
    if (!kept_[t].stamped || (!home.any() && t != open_topic_)) continue;
    if (!restamp(t)) continue;
    if (t == open_topic_) forget_open();
    changed = true;
  }
  return changed;
}

int Library::read_message(std::size_t topic, std::uint32_t number, MessageRef* ref,
                          std::string* text, std::string* error) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (attempt > 0) {
      // The index led to other bytes, so the topic changed under the reader. It is read anew, with
      // the check's state as it is now.
      state_.load(home_.c_str());
      forget_open();
      ++kept_[topic].version;
      counts_[topic] = TopicCounts{};
    }
    TopicMessages* m = messages(topic, error);
    if (m == nullptr) return -1;
    const std::size_t place = m->find(number);
    if (place == TopicMessages::kNotFound) {
      *error =
          "There is no message " + std::to_string(number) + " in " + topics_[topic].name + " now.";
      continue;
    }
    if (!m->at(place, ref)) {
      *error = "cannot read the index of " + topics_[topic].path;
      continue;
    }
    if (m->read_text(*ref, text, error) == 0) return 0;
  }
  return -1;
}

bool Library::next_unread(Position from, Position* found) {
  const std::size_t count = topics_.size();
  // Takes count + 1 steps, because the starting topic is visited twice: first from from.row on,
  // last for the rows before it. With 3 topics and a start at topic 1, row 4, the order is topic 1
  // from row 4, topic 2, topic 0, then topic 1 rows 0 to 3.
  for (std::size_t k = 0; k <= count; ++k) {
    // With no topics the max avoids a remainder by zero, and the next line returns false.
    const std::size_t t = (from.topic + k) % std::max<std::size_t>(count, 1);
    if (t >= count) return false;
    if (counts(t).unread == 0) continue;
    // A reference to threads_ itself; the messages() call below leaves it alone because it asks
    // for the topic already open.
    const std::vector<ThreadRow>& rows = threads(t);
    std::string error;
    TopicMessages* m = messages(t, &error);
    if (m == nullptr) continue;
    std::size_t first = k == 0 ? from.row : 0;
    std::size_t last = k == count ? std::min(from.row, rows.size()) : rows.size();
    MessageRef ref;
    for (std::size_t r = first; r < last; ++r) {
      if (m->at(rows[r].place, &ref) && !is_read(t, ref.number)) {
        *found = Position{t, r};
        return true;
      }
    }
  }
  return false;
}

Position Library::start_position() {
  std::unordered_map<std::string, std::size_t> by_name;
  for (std::size_t i = 0; i < topics_.size(); ++i) by_name.emplace(topics_[i].name, i);
  platform::Stream log;
  const std::string path = shared::dos_join(home_, shared::kNewMessLog);
  std::int64_t from = 0;
  unsigned long cycle_lines = 0;
  const bool cycle_known = last_cycle_lines(home_, &cycle_lines);
  if (cycle_known && cycle_lines > 0) {
    platform::Stream raw;
    if (raw.open(path.c_str(), "rb") == 0) from = offset_of_last_lines(raw, cycle_lines);
  }
  // A last cycle that filed nothing leaves nothing in the log to start at.
  if (!(cycle_known && cycle_lines == 0) && log.open(path.c_str(), "r") == 0 &&
      log.seek(from, SEEK_SET) == 0) {
    shared::LineReader lines;
    while (lines.read(log)) {
      format::LogEntry entry = format::parse_log_line(lines.line());
      if (!entry.numbered) continue;
      auto topic = by_name.find(entry.topic);
      if (topic == by_name.end() || is_read(topic->second, entry.number)) continue;
      std::string error;
      TopicMessages* m = messages(topic->second, &error);
      if (m == nullptr) continue;
      std::size_t place = m->find(entry.number);
      if (place == TopicMessages::kNotFound) continue;
      const std::vector<ThreadRow>& rows = threads(topic->second);
      for (std::size_t r = 0; r < rows.size(); ++r) {
        if (rows[r].place == place) return Position{topic->second, r};
      }
    }
  }
  Position found;
  if (next_unread(Position{}, &found)) return found;
  return Position{};
}

std::vector<SearchHit> Library::search(std::string_view wanted, int only) {
  std::vector<SearchHit> hits;
  const std::string needle = fold_case(wanted);
  if (needle.empty()) return hits;
  std::string folded;
  for (std::size_t t = 0; t < topics_.size(); ++t) {
    if (only >= 0 && t != static_cast<std::size_t>(only)) continue;
    std::string error;
    TopicMessages* m = messages(t, &error);
    if (m == nullptr) continue;
    MessageRef ref;
    std::string body;
    for (std::size_t i = 0; i < m->size(); ++i) {
      if (!m->at(i, &ref) || m->read_text(ref, &body, &error) != 0) continue;
      folded.clear();
      append_folded(body, &folded);
      std::size_t at = folded.find(needle);
      if (at == std::string::npos) continue;
      // Folding keeps the lines, so the hit's line is the same line of the text as it lies in the
      // file.
      const auto line = std::count(folded.begin(), folded.begin() + static_cast<long>(at), '\n');
      std::size_t from = 0;
      for (long n = 0; n < line; ++n) from = body.find('\n', from) + 1;
      std::size_t to = body.find('\n', from);
      if (to == std::string::npos) to = body.size();
      hits.push_back(SearchHit{t, ref.number, body.substr(from, to - from)});
    }
  }
  return hits;
}

std::string Library::list_line(std::size_t topic) {
  const TopicCounts& c = counts(topic);
  char line[128];
  // The width pads a short name but does not cut a long one; snprintf limits the whole line to 127
  // characters.
  std::snprintf(line, sizeof line, "%-31s %6zu %6zu %s\n", topics_[topic].name.c_str(), c.messages,
                c.unread, source_word(c.source));
  return line;
}

}  // namespace reader
