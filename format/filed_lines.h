// These lines tell what TRUPDATE filed. NEW_MESS.LOG gets one for each message,
// "%-31s %06lu N\n": the conference/topic left-justified in 31 characters, then
// the message number in at least six digits. The updated-topics list of a
// capture (.QVU) gets one for each topic, "%s/%s\n". TRUPDATE writes them and
// TARVO's report reads the log through these functions.
#ifndef CORVANE_FORMAT_FILED_LINES_H
#define CORVANE_FORMAT_FILED_LINES_H

#include <cstddef>
#include <string>
#include <string_view>

namespace format {

// The log line's conference/topic field is 31 characters wide because a topic's
// name is at most 31 characters (two names of 15 and the slash).
constexpr std::size_t kLogTopicWidth = 31;

// Returns "conference/topic".
std::string topic_name(std::string_view conference, std::string_view topic);

// Returns the log line of message `number` of a topic, with its line feed.
std::string log_line(std::string_view topic_name, unsigned long number);

// Writes the same line into `out` (kLogLineMax bytes) without a format, because
// the filer writes one for each message. Returns its length. Each name holds at
// most 15 characters, as a descriptor holds them.
constexpr std::size_t kLogLineMax = 64;
std::size_t put_log_line(char* out, std::string_view conference, std::string_view topic,
                         unsigned long number);

// Holds what a log line says.
struct LogEntry {
  std::string topic;  // empty: the line names no topic
  unsigned long number = 0;
  bool numbered = false;  // the number and the N stand after the topic
};

// Reads a log line, with or without its line end (LF or CR LF). The topic is
// the line's first 31 characters without the blanks and tabs at their end,
// because any line of the log is counted for the topic it begins with.
LogEntry parse_log_line(std::string_view line);

// Returns the updated-topics list's line of a topic, with its line feed.
std::string updated_line(std::string_view conference, std::string_view topic);

// At its normal end, TRUPDATE names each topic file that already held messages
// of the capture and says how many it held; the report reads this line.
inline constexpr char kAlreadyFiledPrefix[] = "Filed already, not filed again: ";
inline constexpr char kAlreadyFiledFormat[] = "Filed already, not filed again: %lu in %s\n";

// The cycle log in the home directory (shared::kCycleLogName, TARVO's report
// of the last cycle, every list in full) says how many lines the cycle added
// to the log, so that the last cycle's messages are found from the log's end.
inline constexpr char kFiledInRunLabel[] = "  Messages filed in this run: ";
// Reads the count from a cycle log's line that begins with kFiledInRunLabel;
// returns false for any other line.
bool read_filed_in_run(std::string_view line, unsigned long* count);

}  // namespace format

#endif
