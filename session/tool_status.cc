#include "session/tool_status.h"

#include <cstdlib>

namespace session {

namespace {

// A second value of kAnySecond matches every second value.
constexpr int kAnySecond = 1 << 30;

struct StatusMeaning {
  const char* tool;
  unsigned code;
  int second;
  const char* words;
};

// First match wins, so a row for one second value stands before the row
// for the same code with any second value.
constexpr StatusMeaning kMeanings[] = {
    {"TRINDEX", 11, kAnySecond,
     "the selection file or the missing-message file cannot be opened"},
    {"TRINDEX", 12, kAnySecond, "JOINED.TXT cannot be opened for reading"},
    {"TRINDEX", 128, kAnySecond, "the disk is full"},

    {"TRUPDATE", 20, kAnySecond,
     "a descriptor of the capture's index names another file than its topic's (nothing was filed)"},
    {"TRUPDATE", 21, kAnySecond, "no capture was named on its command line"},
    {"TRUPDATE", 22, 12, "there is no memory for a line of the joined list JOINED.TXT"},
    {"TRUPDATE", 22, kAnySecond, "the joined list JOINED.TXT cannot be read"},
    {"TRUPDATE", 23, kAnySecond, "the capture file cannot be opened"},
    {"TRUPDATE", 24, kAnySecond, "the capture's index file (.QVX) cannot be opened"},
    {"TRUPDATE", 25, kAnySecond, "the updated-topics list (.QVU) cannot be created"},
    {"TRUPDATE", 26, kAnySecond, "NEW_MESS.LOG cannot be opened for appending"},
    {"TRUPDATE", 27, kAnySecond, "the capture ends before all lines of a message are read"},
    {"TRUPDATE", 28, 0, "writing JOINED.TXT back fails"},
    {"TRUPDATE", 28, kAnySecond,
     "a write to a topic file, the updated-topics list or NEW_MESS.LOG fails"},
    {"TRUPDATE", 29, kAnySecond, "a topic file cannot be opened (its run was undone)"},
    {"TRUPDATE", 128, 0, "the disk is full (while writing JOINED.TXT back)"},
    {"TRUPDATE", 128, kAnySecond, "the disk is full"},

    {"TRMAIL", 31, kAnySecond, "no mail capture was named on its command line"},
    {"TRMAIL", 32, kAnySecond,
     "the mail capture's first line is no sender line (\"From: \" or \"Resent-From: \")"},
    {"TRMAIL", 33, kAnySecond,
     "the mail topic's file path is too long under the home directory (TRDIR is too long)"},
    {"TRMAIL", 34, -2, "a message's sender line holds no blank"},
    {"TRMAIL", 34, -3,
     "the capture ends before a message's identifier line (Message-Id) with a non-zero number"},
    {"TRMAIL", 34, -4, "the capture ends before a message's subject line"},
    {"TRMAIL", 34, kAnySecond, "a mail message is incomplete"},
    {"TRMAIL", 35, kAnySecond, "the mail index file can neither be opened for update nor created"},
    {"TRMAIL", 36, kAnySecond, "the mail capture cannot be opened, or it is empty"},
    {"TRMAIL", 37, kAnySecond, "writing an index record fails"},
    {"TRMAIL", 128, kAnySecond, "the disk is full"},

    {"TRFILTER", 1, kAnySecond, "the filter map TRTOOLS\\TRFILTER.TRD cannot be opened"},
    {"TRFILTER", 2, kAnySecond, "a filter-map line does not give three fields"},
    {"TRFILTER", 3, kAnySecond, "a pattern list cannot be loaded"},
    {"TRFILTER", 4, kAnySecond, "a filter-map line's mode letter is neither d nor p"},
    {"TRFILTER", 5, kAnySecond, "closing the filter map fails"},
    {"TRFILTER", 6, kAnySecond, "a filtered copy (.QVF) cannot be created"},
    {"TRFILTER", 7, kAnySecond, "closing a capture fails"},
    {"TRFILTER", 8, kAnySecond, "closing a filtered copy fails, or writing a kept line fails"},
    {"TRFILTER", 9, kAnySecond, "TRDIR is not set"},
    {"TRFILTER", 128, kAnySecond, "the disk is full"},
};

}  // namespace

bool find_status_line(std::string_view output, ToolStatus* status) {
  constexpr std::string_view prefix = kStatusPrefix;
  std::size_t start = 0;
  while (start < output.size()) {
    std::size_t end = output.find('\n', start);
    if (end == std::string_view::npos) end = output.size();
    std::string_view line = output.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.substr(0, prefix.size()) == prefix) {
      std::string_view fields = line.substr(prefix.size());
      std::size_t last = fields.rfind(',');
      if (last == std::string_view::npos || last == 0) return false;
      std::size_t middle = fields.rfind(',', last - 1);
      if (middle == std::string_view::npos) return false;
      status->line = std::string(line);
      status->program = std::string(fields.substr(0, middle));
      std::string code(fields.substr(middle + 1, last - middle - 1));
      std::string second(fields.substr(last + 1));
      status->code = static_cast<unsigned>(std::strtoul(code.c_str(), nullptr, 10));
      status->second = static_cast<int>(std::strtol(second.c_str(), nullptr, 10));
      return true;
    }
    start = end + 1;
  }
  return false;
}

std::string status_meaning(std::string_view tool, unsigned code, int second) {
  for (const StatusMeaning& m : kMeanings) {
    if (tool == m.tool && code == m.code && (m.second == kAnySecond || m.second == second)) {
      return m.words;
    }
  }
  return "a status code that this session does not know";
}

const char* errno_words(int number) {
  switch (number) {
    case 2: return "no such file or directory";
    case 12: return "not enough memory";
    case 13: return "permission denied";
    case 24: return "too many open files";
    case 28: return "no space left on device";
    default: return "";
  }
}

}  // namespace session
