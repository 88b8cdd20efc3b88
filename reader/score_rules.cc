/*
 * Turns the text of the score rules into a list and judges messages by it. parse must run first;
 * it stores topic patterns and match texts in upper case, and applies_to and judge raise their
 * input to upper case too, which is how case is disregarded. applies_to looks at topics alone,
 * while judge walks the rules in file order and fetches a subject or body only when a rule needs
 * it.
 */
#include "reader/score_rules.h"

#include <cctype>

#include "shared/text_utils.h"

namespace reader {
namespace {

// The result is a view into the caller's text, so it must not outlive it. The casts matter because
// isspace is undefined for negative char values. The CR of a CR LF line end is removed here as
// well.
std::string_view trimmed(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

// Takes the word off the front of `line`: "hide subject for sale" returns "hide" and leaves "
// subject for sale". At the end of the line the word is empty.
std::string_view next_word(std::string_view* line) {
  *line = trimmed(*line);
  std::size_t end = 0;
  while (end < line->size() && !std::isspace(static_cast<unsigned char>((*line)[end]))) ++end;
  std::string_view word = line->substr(0, end);
  line->remove_prefix(end);
  return word;
}

// `text` must be in upper case already, since only the field is converted here.
bool matches(std::string_view field, const std::string& text, bool wildcard) {
  const std::string upper = shared::upper(field);
  if (wildcard) return shared::wildcard_match(upper, text.c_str()) == 1;
  return upper.find(text) != std::string::npos;
}

}  // namespace

void ScoreRules::parse(std::string_view text, const std::string& name) {
  rules_.clear();
  troubles_.clear();
  // Rules before the first heading apply to every topic.
  std::string topics = "*";
  int number = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = trimmed(text.substr(at, end - at));
    at = end + 1;
    // Blank lines and comments are counted too, so that a reported number is the line's number in
    // the file.
    ++number;
    if (line.empty() || line.front() == '#') continue;
    auto trouble = [&](const std::string& why) {
      troubles_.push_back(name + " line " + std::to_string(number) + ": " + why);
    };
    if (line.front() == '[') {
      // A lone "[" fails the first test, so the line has at least two characters when size() - 2
      // is computed.
      if (line.back() != ']' || trimmed(line.substr(1, line.size() - 2)).empty()) {
        trouble("\"[TOPICS]\" expected");
        continue;
      }
      topics = shared::upper(trimmed(line.substr(1, line.size() - 2)));
      continue;
    }
    std::string_view action_word = next_word(&line);
    std::string_view field_word = next_word(&line);
    // The rest of the line is the pattern, blanks included, as in "for sale".
    std::string_view pattern = trimmed(line);
    // kNone stands for an unknown action until one of the words below matches; they are compared
    // exactly, so "Hide" is reported.
    Rule rule{topics, ScoreAction::kNone, ScoreField::kAuthor, shared::upper(pattern), false};
    if (action_word == "hide") rule.action = ScoreAction::kHide;
    if (action_word == "read") rule.action = ScoreAction::kRead;
    if (action_word == "raise") rule.action = ScoreAction::kRaise;
    if (action_word == "lower") rule.action = ScoreAction::kLower;
    bool field_known = true;
    if (field_word == "author")
      rule.field = ScoreField::kAuthor;
    else if (field_word == "subject")
      rule.field = ScoreField::kSubject;
    else if (field_word == "topic")
      rule.field = ScoreField::kTopic;
    else if (field_word == "body")
      rule.field = ScoreField::kBody;
    else
      field_known = false;
    // Only the first trouble of a line is reported, and a rule is stored only when all three parts
    // are good.
    if (rule.action == ScoreAction::kNone) {
      trouble("no action \"" + std::string(action_word) + "\" (hide, read, raise, lower)");
    } else if (!field_known) {
      trouble("no field \"" + std::string(field_word) + "\" (author, subject, topic, body)");
    } else if (pattern.empty()) {
      trouble("no text to match");
    } else {
      rule.wildcard = pattern.find_first_of("*?") != std::string_view::npos;
      rules_.push_back(std::move(rule));
    }
  }
}

bool ScoreRules::applies_to(std::string_view topic) const {
  const std::string upper = shared::upper(topic);
  for (const Rule& rule : rules_) {
    if (shared::wildcard_match(upper, rule.topics.c_str()) == 1) return true;
  }
  return false;
}

ScoreAction ScoreRules::judge(const ScoreFacts& facts) const {
  const std::string topic = shared::upper(facts.topic);
  std::string subject, body;
  // Separate flags are needed because a fetched text may be empty, and it must not be fetched
  // again for the next rule.
  bool have_subject = false, have_body = false;
  bool hide = false, read = false;
  int score = 0;
  for (const Rule& rule : rules_) {
    // A verdict that cannot change any more needs no further rule.
    if (hide) break;
    // Once a message is read, only a hide rule can change the verdict. Skipping the others before
    // the switch also avoids fetching a subject or body for them.
    if ((read && rule.action != ScoreAction::kHide) ||
        shared::wildcard_match(topic, rule.topics.c_str()) != 1)
      continue;
    std::string_view field;
    switch (rule.field) {
      case ScoreField::kAuthor:
        field = facts.author;
        break;
      case ScoreField::kTopic:
        field = facts.topic;
        break;
      case ScoreField::kSubject:
        // Without a callback the subject stays empty. `field` views this local string, which
        // outlives the loop.
        if (!have_subject && facts.subject != nullptr) subject = facts.subject(facts.context);
        have_subject = true;
        field = subject;
        break;
      case ScoreField::kBody:
        if (!have_body && facts.body != nullptr) body = facts.body(facts.context);
        have_body = true;
        field = body;
        break;
    }
    if (!matches(field, rule.text, rule.wildcard)) continue;
    if (rule.action == ScoreAction::kHide) hide = true;
    if (rule.action == ScoreAction::kRead) read = true;
    if (rule.action == ScoreAction::kRaise) ++score;
    if (rule.action == ScoreAction::kLower) --score;
  }
  // The order of these tests sets the precedence. Two raises and one lower sum to 1 and give
  // kRaise; one of each sums to 0 and gives kNone.
  if (hide) return ScoreAction::kHide;
  if (read) return ScoreAction::kRead;
  if (score > 0) return ScoreAction::kRaise;
  if (score < 0) return ScoreAction::kLower;
  return ScoreAction::kNone;
}

}  // namespace reader
