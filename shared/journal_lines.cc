/*
 * Reads a journal back, handing its records to the caller's function and keeping the commit tag to
 * itself; fields_of splits a record at its tabs.
 */
#include "shared/journal_lines.h"

#include <cerrno>
#include <cstdlib>

#include "platform/stream.h"
#include "shared/line_reader.h"

namespace shared {

bool read(const std::string& path, char commit_tag, bool* committed,
          const std::function<void(std::string_view)>& take) {
  platform::Stream file;
  if (file.open(path.c_str(), "rb") != 0) return false;
  *committed = false;
  shared::LineReader reader;
  while (reader.read(file) && reader.whole()) {
    std::string_view line = reader.line();
    line.remove_suffix(1);
    if (line.size() == 1 && line[0] == commit_tag) {
      *committed = true;
    } else {
      // The view lasts only until the next read, so `take` must copy what it keeps.
      take(line);
    }
  }
  return !file.error();
}

// "a\t\tb" gives "a", "" and "b"; an empty line gives one empty field.
std::vector<std::string_view> fields_of(std::string_view line) {
  std::vector<std::string_view> fields;
  for (std::size_t at = 0;;) {
    std::size_t tab = line.find('\t', at);
    fields.push_back(line.substr(at, tab == std::string_view::npos ? tab : tab - at));
    if (tab == std::string_view::npos) return fields;
    at = tab + 1;
  }
}

}  // namespace shared
