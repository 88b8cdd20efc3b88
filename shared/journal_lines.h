// Reads and writes the line form the journals share (TRUPDATE's and the
// check's): lines of tab-separated fields, each synced before the change it
// announces, and a line holding only the commit tag once the run's changes are
// complete.
#ifndef CORVANE_SHARED_JOURNAL_LINES_H
#define CORVANE_SHARED_JOURNAL_LINES_H

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace shared {

// Recovering a journal finds no journal, rolls a run back, or completes a
// run that had committed; both journals say which with this one enum.
enum class Recovery { kNone, kRolledBack, kCompleted };

// Gives each complete line of the journal (without its line feed) to `take`,
// and sets *committed when a line is `commit_tag` alone. A last line without
// its line feed was cut short by a kill, so what it announced has not happened
// and it is not given. Returns false when the file cannot be read.
bool read(const std::string& path, char commit_tag, bool* committed,
          const std::function<void(std::string_view)>& take);

// Splits a line into its fields at its tabs.
std::vector<std::string_view> fields_of(std::string_view line);

}  // namespace shared

#endif
