/*
 * Finds a tool's status line in its output and puts the numbers it carries into words.
 * find_status_line walks the output line by line and splits the status line from its right end;
 * status_meaning then looks up the code and second value, in the named tool's table first and in
 * the shared one after it. The tables come from the tools' own headers, and nothing is kept
 * between calls.
 */
#include "session/tool_status.h"

#include <cstdlib>

#include "cleanup/trclean_status.h"
#include "filter/trfilter_status.h"
#include "indexer/trindex_status.h"
#include "mailtool/trmail_status.h"
#include "shared/status_words.h"
#include "updater/trupdate_status.h"

namespace session {

namespace {

// Each tool has its own table of its codes in words.
struct ToolWords {
  const char* tool;
  const shared::StatusWords* rows;
  std::size_t count;
};

// N is deduced from the array, so the row count follows the table when rows are added or removed.
template <std::size_t N>
constexpr ToolWords words_of(const char* tool, const shared::StatusWords (&rows)[N]) {
  return {tool, rows, N};
}

// Names are compared exactly, in upper case. A tool without an entry here gets the unknown text
// even for a shared code, because the shared table is searched only after a name has matched.
constexpr ToolWords kToolWords[] = {
    words_of("TRINDEX", indexer::kStatusWords), words_of("TRUPDATE", updater::kStatusWords),
    words_of("TRMAIL", mailtool::kStatusWords), words_of("TRFILTER", filter::kStatusWords),
    words_of("TRCLEAN", cleanup::kStatusWords),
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
      // With the comma at position 0 there is no room for a second one, and last - 1 would wrap
      // round. A prefixed line with too few commas ends the whole search and leaves *status
      // untouched.
      if (last == std::string_view::npos || last == 0) return false;
      // For "a,b,34,-3" last is 6 and middle is 3, which gives the program "a,b", the code 34 and
      // the second value -3.
      std::size_t middle = fields.rfind(',', last - 1);
      if (middle == std::string_view::npos) return false;
      status->line = std::string(line);
      status->program = std::string(fields.substr(0, middle));
      // The fields are copied because strtoul and strtol need a terminating null, which a view
      // into the output does not have at a comma.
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
  // The first match wins: a row for one second value comes before its code's row for any value, and
  // a tool's own rows come before the rows every tool shares.
  auto match = [&](const shared::StatusWords* rows, std::size_t count) -> const char* {
    for (std::size_t i = 0; i < count; ++i) {
      const shared::StatusWords& row = rows[i];
      if (code == row.code && (row.second == shared::kAnySecond || row.second == second))
        return row.words;
    }
    return nullptr;
  };
  for (const ToolWords& t : kToolWords) {
    if (tool != t.tool) continue;
    if (const char* words = match(t.rows, t.count)) return words;
    if (const char* words =
            match(shared::kSharedStatusWords, std::size(shared::kSharedStatusWords)))
      return words;
  }
  return "a status code that this session does not know";
}

const char* errno_words(int number) {
  switch (number) {
    case 2:
      return "no such file or directory";
    case 12:
      return "not enough memory";
    case 13:
      return "permission denied";
    case 24:
      return "too many open files";
    case 28:
      return "no space left on device";
    default:
      return "";
  }
}

}  // namespace session
