// Reads the status line of the kit's tools and says what each status code means.
#ifndef CORVANE_SESSION_TOOL_STATUS_H
#define CORVANE_SESSION_TOOL_STATUS_H

#include <string>
#include <string_view>

namespace session {

// This is the prefix of a status line: "TRSYSERROR,<name>,<code>,<second>".
inline constexpr char kStatusPrefix[] = "TRSYSERROR,";

// Holds a status line, taken apart.
struct ToolStatus {
  std::string line;     // the whole line, without its line end
  std::string program;  // the name field (may be empty)
  unsigned code = 0;
  int second = 0;
};

// Finds the status line in a tool's output: the first line that begins
// with "TRSYSERROR,". The code and the second value are the last two
// comma-separated fields (a program name may itself hold commas). Returns
// true and fills *status when there is one.
bool find_status_line(std::string_view output, ToolStatus* status);

// Says in words what a tool's status code means, for the tool named by its upper-case base name
// ("TRUPDATE"). The second value tells apart the conditions that share a code. An unknown code
// gives a text that says so.
std::string status_meaning(std::string_view tool, unsigned code, int second);

// Returns the run-time library's words for the errno numbers that the tools report (2, 12, 13, 24,
// 28), or an empty text for another number.
const char* errno_words(int number);

}  // namespace session

#endif
