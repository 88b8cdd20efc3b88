// The lines that tell what TRUPDATE filed. NEW_MESS.LOG gets one for each
// message, "%-31s %06lu N\n": the conference/topic left-justified in 31
// characters, the message number in at least six digits. The updated-topics
// list of a capture (.QVU) gets one for each topic, "%s/%s\n". TRUPDATE
// writes them and TARVO's report reads the log through these functions.
#ifndef CORVANE_FORMAT_FILED_LINES_H
#define CORVANE_FORMAT_FILED_LINES_H

#include <cstddef>
#include <string>
#include <string_view>

namespace filing {

// Width of the log line's conference/topic field: a topic's name is at
// most 31 characters (two names of 15 and the slash).
constexpr std::size_t kLogTopicWidth = 31;

// "conference/topic".
std::string topic_name(std::string_view conference, std::string_view topic);

// The log line of message `number` of a topic, its line feed included.
std::string log_line(std::string_view topic_name, unsigned long number);

// The same line written into `out` (kLogLineMax bytes) without a format:
// the filer writes one for each message. Returns its length. Names of at
// most 15 characters each, as a descriptor holds them.
constexpr std::size_t kLogLineMax = 64;
std::size_t put_log_line(char* out, std::string_view conference, std::string_view topic,
                         unsigned long number);

// What a log line says.
struct LogEntry {
  std::string topic;  // empty: the line names no topic
  unsigned long number = 0;
  bool numbered = false;  // the number and the N stand after the topic
};

// Reads a log line, with or without its line end (LF or CR LF): the topic
// is its first 31 characters less the blanks and tabs at their end, as any
// line of the log is counted for the topic it begins with.
LogEntry parse_log_line(std::string_view line);

// The updated-topics list's line of a topic, its line feed included.
std::string updated_line(std::string_view conference, std::string_view topic);

// TRUPDATE says at the normal end, for each topic file that held messages
// of the capture already, how many and the file; the report reads it.
inline constexpr char kAlreadyFiledPrefix[] = "Filed already, not filed again: ";
inline constexpr char kAlreadyFiledFormat[] = "Filed already, not filed again: %lu in %s\n";

// The cycle log in the home directory (paths::kCycleLogName, TARVO's report
// of the last cycle, every list in full) says how many lines the cycle added
// to the log, so that the last cycle's messages are found from the log's end.
inline constexpr char kFiledInRunLabel[] = "  Messages filed in this run: ";
// The count of a cycle log's line that begins with kFiledInRunLabel; false
// for any other line.
bool read_filed_in_run(std::string_view line, unsigned long* count);

}  // namespace filing

#endif
