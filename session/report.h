// Writes the short report at the end of a cycle: what this run filed, which topics are new, which
// messages are missing or were repeated, and where the topic files are.
#ifndef CORVANE_SESSION_REPORT_H
#define CORVANE_SESSION_REPORT_H

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "format/filed_lines.h"
#include "shared/home_files.h"

namespace session {

// Records what the home directory held before the cycle, to tell this run's additions from earlier
// ones.
struct HomeSnapshot {
  std::int64_t log_size = 0;              // NEW_MESS.LOG's size (0 when missing)
  std::vector<std::string> joined_lines;  // JOINED.TXT's lines, without line ends
};

// Takes the snapshot of a home directory (DOS path).
HomeSnapshot take_snapshot(const std::string& home);

// Splits a text into lines without their CR LF or LF ends. A last line without a line end counts,
// and an empty text has none.
std::vector<std::string> split_lines(std::string_view text);

// Counts what a run filed into one topic.
struct TopicFiled {
  unsigned count = 0;
  unsigned long first = 0;  // the lowest message number filed: where the new ones begin
};

// Counts the messages filed per topic from the lines of NEW_MESS.LOG (DOS path) from byte `offset`
// on ("%-31s %06lu N": the conference/topic is in the first 31 characters). The log is read in
// blocks, never whole, because a large run adds a line for each of its messages.
std::map<std::string, TopicFiled> count_filed_since(const std::string& log_path,
                                                    std::int64_t offset);

// Returns the conference/topic field of each JOINED.TXT line that is not among the earlier lines,
// in the order of the new list.
std::vector<std::string> new_topics(const std::vector<std::string>& before,
                                    const std::vector<std::string>& after);

// Holds numbers per topic, in the order met.
using NumbersByTopic = std::vector<std::pair<std::string, std::vector<unsigned long>>>;

// Reads what TRINDEX's consistency report said: "Missing %lu" lines under the "Join %s/%s" line
// before them, and "Duplicate[%u]: %lu" lines under the "Index: %s" line (the topic file) before
// them. A Duplicate line said again of the same file (the same count and number) counts once.
struct ConsistencyFindings {
  NumbersByTopic missing;     // keyed by conference/topic
  NumbersByTopic duplicates;  // keyed by topic file path
};
ConsistencyFindings read_consistency_report(std::string_view trindex_output);

// Maps the conference/topic of each topic file that JOINED.TXT's lines name, and the file of each
// topic.
class TopicsByPath {
 public:
  explicit TopicsByPath(const std::vector<std::string>& joined_lines);
  // Returns the topic whose line names the file (compared without regard to case), or the path
  // itself when none does.
  std::string topic_of(const std::string& path) const;
  // Returns the topic file (DOS path) of the first line of the topic, or "".
  std::string path_of(const std::string& topic) const;

 private:
  std::unordered_map<std::string, std::string> topics_;  // upper-case path -> topic
  std::unordered_map<std::string, std::string> paths_;   // topic -> path
};

// Lists the messages that TRUPDATE did not file again because their topic file held them already,
// as (topic file path, count), in the order met.
using AlreadyFiled = std::vector<std::pair<std::string, unsigned long>>;

// Reads what TRUPDATE's output says it did not file again ("Filed already, not filed again: N in
// PATH" lines).
AlreadyFiled read_already_filed(std::string_view trupdate_output);

// Lists of the report that are longer than this are cut on the screen.
constexpr std::size_t kReportListLimit = 30;

// Writes the report of a finished cycle over the home directory `home` (DOS path), given the
// snapshot taken before it and the output of the list-mode TRINDEX (empty when it did not run). The
// lists come first: each topic filed into with its count, the first new number and its file on this
// machine; the messages filed already and not filed again; the new topics; the missing and the
// repeated messages. Then come `notes` (lines of the intake), and the totals last. With a
// `list_limit`, a longer list shows its first entries and "and N more (see the log)"; 0 shows every
// entry.
std::string cycle_report(const std::string& home, const HomeSnapshot& before,
                         std::string_view trindex_list_output, const std::string& notes = "",
                         const AlreadyFiled& already_filed = {}, std::size_t list_limit = 0);

}  // namespace session

#endif
