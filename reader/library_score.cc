// This file applies the kill and score rules to a topic: the verdict on a message, and the open
// topic's list without its hidden messages.
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/dos.h"
#include "reader/library.h"
#include "shared/home_files.h"

namespace reader {
namespace {

struct Judged {
  TopicMessages* messages;
  const MessageRef* ref;
};

std::string subject_of(void* context) {
  Judged* j = static_cast<Judged*>(context);
  return j->messages->summary(*j->ref).subject;
}

std::string body_of(void* context) {
  Judged* j = static_cast<Judged*>(context);
  std::string text, error;
  if (j->messages->read_text(*j->ref, &text, &error) != 0) return {};
  return text;
}

}  // namespace

ScoreAction Library::judge(std::size_t topic, TopicMessages& m, const MessageRef& ref) const {
  Judged judged{&m, &ref};
  ScoreFacts facts;
  facts.topic = topics_[topic].name;
  facts.author = ref.author;
  facts.subject = subject_of;
  facts.body = body_of;
  facts.context = &judged;
  return score_.judge(facts);
}

std::vector<std::string> Library::load_score_rules() {
  const std::string path = shared::dos_join(home_, shared::kScoreName);
  if (!platform::path_exists(path.c_str())) return {};
  platform::Stream file;
  if (file.open(path.c_str(), "r") != 0) return {path + ": " + std::strerror(errno)};
  std::string text;
  char block[1 << 14];
  for (std::size_t n; (n = file.read(block, sizeof block)) > 0;) text.append(block, n);
  if (file.error()) return {path + ": " + std::strerror(errno)};
  ScoreRules rules;
  rules.parse(text, shared::kScoreName);
  std::vector<std::string> troubles = rules.troubles();
  score_ = std::move(rules);
  return troubles;
}

void Library::apply_score(std::size_t topic, TopicMessages& m) {
  open_scores_.clear();
  if (score_.empty() || !score_.applies_to(topics_[topic].name)) return;
  open_scores_.assign(m.size(), ScoreAction::kNone);
  bool marked = false;
  MessageRef ref;
  for (const ThreadRow& row : threads_) {
    if (!m.at(row.place, &ref)) continue;
    const ScoreAction verdict = judge(topic, m, ref);
    open_scores_[row.place] = verdict;
    if (verdict == ScoreAction::kRead && !topics_[topic].sent &&
        marks_.mark(topics_[topic].name, ref.number, true))
      marked = true;
  }
  // The hidden messages leave the list, but replies to them stay.
  threads_.erase(std::remove_if(threads_.begin(), threads_.end(),
                                [&](const ThreadRow& row) {
                                  return open_scores_[row.place] == ScoreAction::kHide;
                                }),
                 threads_.end());
  // If this save fails, the marks are saved with the next mark that saves.
  if (marked) marks_.save();
}

}  // namespace reader
