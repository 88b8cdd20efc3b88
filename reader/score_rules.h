// Kill and score rules live in home\SCORE.TXT, which is read when the reader starts; they are
// applied to a topic's messages when the topic is counted or opened. Each line holds one rule; a
// line that starts with "#" is a comment:
//
//   [TOPICS]             the rules below apply to the topics that match
//                        (conference/topic, "*" and "?" as wildcards); the
//                        rules before any such line apply to every topic
//   ACTION FIELD TEXT    ACTION: hide (the list leaves the message out, and
//                        it is not counted), read (marked read when the
//                        topic is opened), raise or lower (the list marks it
//                        + or -); FIELD: author, subject, topic or body;
//                        TEXT, the rest of the line, matched without regard
//                        to the case of a to z: with "*" or "?" it must
//                        match the whole field, else a part of it
//
// A line that cannot be parsed is reported with its number and left out. Rules by author and topic
// need only the index; rules by subject need the message's first bytes, and rules by body the whole
// message.
#ifndef CORVANE_READER_SCORE_RULES_H
#define CORVANE_READER_SCORE_RULES_H

#include <string>
#include <string_view>
#include <vector>

namespace reader {

enum class ScoreAction { kNone, kHide, kRead, kRaise, kLower };
enum class ScoreField { kAuthor, kSubject, kTopic, kBody };

// Holds what a rule may look at; the subject and the body are fetched only when a rule of the topic
// asks for them.
struct ScoreFacts {
  std::string_view topic;
  std::string_view author;
  std::string (*subject)(void* context) = nullptr;
  std::string (*body)(void* context) = nullptr;
  void* context = nullptr;
};

class ScoreRules {
 public:
  // Parses the rules' text; the file's name is used in the troubles.
  void parse(std::string_view text, const std::string& name);
  const std::vector<std::string>& troubles() const { return troubles_; }
  bool empty() const { return rules_.empty(); }

  // Returns whether any rule applies to the topic at all.
  bool applies_to(std::string_view topic) const;
  // Returns the verdict on one message: hide wins over read, and read over a score; raise and lower
  // add up, and the sign of the sum decides.
  ScoreAction judge(const ScoreFacts& facts) const;

 private:
  struct Rule {
    std::string topics;  // upper case; "*" for every topic
    ScoreAction action;
    ScoreField field;
    std::string text;  // upper case
    bool wildcard;
  };
  std::vector<Rule> rules_;
  std::vector<std::string> troubles_;
};

}  // namespace reader

#endif
