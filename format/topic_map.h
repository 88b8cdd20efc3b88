// The topic map says where each conference topic lives: each topic has one
// topic file for ever. JOINED.TXT is the record, and a topic it lists keeps the
// path it names. A new topic gets the folded path of topic_path unless that
// path already belongs to another topic (in JOINED.TXT or given to a new topic
// earlier in the same run), or its conference folder would be one of the kit's
// own folders (TRNEW, TROLD, TRSUPP, TRTOOLS) or the mail folder of another
// conference; then it gets another 8.3 name in the same style, with a number in
// place of the name's last characters (GAMES1.TXT, PYTH-DE2.TXT, TRNEW1\).
//
// TRINDEX (direct mode) and TRMAIL give every descriptor the path of the map
// built from JOINED.TXT; TRUPDATE builds the same map from the same
// JOINED.TXT and, meeting the same new topics in the same order, refuses a
// descriptor whose path differs from it. The home directory must be located.
#ifndef CORVANE_FORMAT_TOPIC_MAP_H
#define CORVANE_FORMAT_TOPIC_MAP_H

#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace format {

// TRMAIL puts every mail message into this mail topic.
inline constexpr char kMailConference[] = "yourmail";
inline constexpr char kMailTopic[] = "mail";

// Says why no path could be had for a topic.
enum class Refusal {
  kNone,
  kNoPath,      // topic_path gives none (a name it cannot fold, a path over 64 characters)
  kNoFreeName,  // every other name is taken or too long
};

class TopicMap {
 public:
  // Builds the map of JOINED.TXT's lines (as read_joined_file gives them).
  explicit TopicMap(const std::vector<std::string>& joined_lines);
  TopicMap(const TopicMap&) = delete;
  TopicMap& operator=(const TopicMap&) = delete;

  // Returns the topic file path of conference/topic; a new topic is given its
  // path now and keeps it for the rest of the run. The path is empty, with *why
  // set, when no path can be had. It stays valid as long as the map.
  const std::string& path_for(std::string_view conference, std::string_view topic,
                              Refusal* why = nullptr);

  // True when JOINED.TXT or this run has given the topic its path.
  bool knows(std::string_view conference, std::string_view topic) const;

 private:
  std::string new_path(const std::string& name, Refusal* why);
  bool taken(const std::string& path) const;

  std::unordered_map<std::string, std::string> paths_;  // conference/topic -> path
  std::unordered_set<std::string> taken_;               // every path given, in upper case
  // A capture's messages come topic by topic, so the last answer is kept for
  // when it is asked again.
  std::string last_conference_;
  std::string last_topic_;
  const std::string* last_path_ = nullptr;
  const std::string no_path_;
};

// Returns the folder of the mail topic's conference below the home directory
// (YOURMAIL), as topic_path folds it.
std::string mail_folder();

// True when a topic file lies in the mail topic's conference folder right
// below the home directory `home`: mail topics are indexed by TRMAIL, never
// by TRINDEX. Compared without regard to case; only the part of the path
// below the home directory counts.
bool is_mail_topic_file(std::string_view path, std::string_view home);

}  // namespace format

#endif
