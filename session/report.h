// The short report at the end of a cycle: what this run filed, which topics
// are new, which messages are missing or were repeated, and where the topic
// files are.
#ifndef CORVANE_SESSION_REPORT_H
#define CORVANE_SESSION_REPORT_H

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace session {

// What the home directory held before the cycle, to tell this run's
// additions from earlier ones.
struct HomeSnapshot {
  std::int64_t log_size = 0;              // NEW_MESS.LOG's size (0 when missing)
  std::vector<std::string> joined_lines;  // JOINED.TXT's lines, without line ends
};

// Takes the snapshot of a home directory (DOS path).
HomeSnapshot take_snapshot(const std::string& home);

// Lines of a text, without their CR LF or LF ends; a last line without a
// line end counts, an empty text has none.
std::vector<std::string> split_lines(std::string_view text);

// Messages filed per topic, from the lines of NEW_MESS.LOG (DOS path) from
// byte `offset` on ("%-31s %06lu N": the conference/topic in the first 31
// characters). The log is read in blocks, never whole: a large run adds
// a line for each of its messages.
std::map<std::string, unsigned> count_filed_since(const std::string& log_path, std::int64_t offset);

// The conference/topic field of each JOINED.TXT line that is not among the
// earlier lines, in the order of the new list.
std::vector<std::string> new_topics(const std::vector<std::string>& before,
                                    const std::vector<std::string>& after);

// Numbers per topic, in the order met.
using NumbersByTopic = std::vector<std::pair<std::string, std::vector<unsigned long>>>;

// What TRINDEX's consistency report said: "Missing %lu" lines under the
// "Join %s/%s" line before them, "Duplicate[%u]: %lu" lines under the
// "Index: %s" line (the topic file) before them.
struct ConsistencyFindings {
  NumbersByTopic missing;     // keyed by conference/topic
  NumbersByTopic duplicates;  // keyed by topic file path
};
ConsistencyFindings read_consistency_report(std::string_view trindex_output);

// The conference/topic of each topic file that JOINED.TXT's lines name.
class TopicsByPath {
 public:
  explicit TopicsByPath(const std::vector<std::string>& joined_lines);
  // The topic whose line names the file (compared without regard to case),
  // or the path itself when none does.
  std::string topic_of(const std::string& path) const;

 private:
  std::unordered_map<std::string, std::string> topics_;  // upper-case path -> topic
};

// The report of a finished cycle over the home directory `home` (DOS
// path), given the snapshot taken before it and the output of the
// list-mode TRINDEX (empty when it did not run).
std::string cycle_report(const std::string& home, const HomeSnapshot& before,
                         std::string_view trindex_list_output);

}  // namespace session

#endif
