// These functions read and write a line of JOINED.TXT, the record of where each
// conference topic lives. A line is "%-31s %c %s": the conference/topic
// left-justified in 31 characters, the open mode letter (o or O rewrites the
// topic file, anything else appends) and the topic file path. It is read back
// with "%15[^/]/%15s %c %s", so any white space may stand between the fields
// and a conference name may hold blanks. TRUPDATE, TRINDEX, TRMAIL and TARVO's
// report all read and write the line through these functions.
#ifndef CORVANE_FORMAT_JOINED_LINE_H
#define CORVANE_FORMAT_JOINED_LINE_H

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace format {

// The conference/topic field is this wide, and the sort compares this much of a
// line.
constexpr int kTopicFieldWidth = 31;
// A record holds a topic file path of at most this length (the descriptor's
// field).
constexpr std::size_t kPathMax = 64;
// The updater adds its lines with this mode letter.
constexpr char kAddedModeLetter = 'e';

// Says what parse_line found in a line.
enum class LineParse {
  kRecord,       // all four fields, a path of at most kPathMax characters
  kNoRecord,     // fewer than four fields
  kPathTooLong,  // four fields, but a path no record can hold (never cut)
};

// Holds the fields of a line.
struct LineFields {
  std::string conference;
  std::string topic;
  char mode_letter = 0;
  std::string path;

  // Returns "conference/topic", as the line's first field names the topic.
  std::string topic_name() const { return conference + '/' + topic; }
  // True for the mode letter o (either case), which means the topic file is
  // rewritten.
  bool rewrites() const;
};

// Reads a line (without its line end). The line ends at its first NUL byte,
// as the format reads it. Fills *fields for kRecord and kPathTooLong.
LineParse parse_line(std::string_view line, LineFields* fields);

// Returns the line of a topic, without a line end.
std::string format_line(std::string_view conference, std::string_view topic, char mode_letter,
                        std::string_view path);

// True for a line of nothing but white space (the sort puts such lines
// first; they name no topic).
bool is_blank_line(std::string_view line);

// read_joined_file returns these results besides a line count.
constexpr int kCannotRead = -1;  // there, but cannot be opened or read (errno)
constexpr int kNoMemory = -2;    // a line cannot be held (errno 12)

// Reads JOINED.TXT (a DOS path) whole, whatever bytes it holds: an
// end-of-file mark is text like any other byte. Each line loses its line
// end (LF, or CR LF). Returns the number of lines, 0 for a missing file,
// or one of the results above; *lines is replaced.
int read_joined_file(const char* path, std::vector<std::string>* lines);

}  // namespace format

#endif
