// TRINDEX, the indexer program: direct mode indexes one capture with message
// descriptors; list mode indexes the topic files of JOINED.TXT (optionally
// only those a selection file names) with sorted index entries and, with a
// missing-message file, reports gaps and repeats and rewrites each topic
// file in number order.
#ifndef CORVANE_INDEXER_TRINDEX_H
#define CORVANE_INDEXER_TRINDEX_H

#include <cstddef>
#include <string>
#include <vector>

#include "shared/status_words.h"

namespace dos {
class Stream;
}

namespace indexer {

// Selection lines hold at most 129 characters.
constexpr int kSelectionLineSize = 130;

// Status codes of TRINDEX, and what each means.
constexpr unsigned short kArgumentFileFailed = 11;  // selection or missing-message file
constexpr unsigned short kJoinedFileFailed = 12;    // JOINED.TXT cannot be read
constexpr unsigned short kDiskFullStatus = frame::kStatusDiskFull;  // errno 28
inline constexpr frame::StatusWords kStatusWords[] = {
    {kArgumentFileFailed, frame::kAnySecond, "the selection file or the missing-message file cannot be opened"},
    {kJoinedFileFailed, frame::kAnySecond, "JOINED.TXT cannot be opened for reading"},
    {kDiskFullStatus, frame::kAnySecond, "the disk is full"},
};

// How a run ends: a status code (0 = normal, no status line) and its second
// value.
struct ExitStatus {
  unsigned short code = 0;
  short second = 0;
};

// The path of the next topic file to index, from JOINED.TXT's lines from
// *next_line on, in the shared name buffer (in upper case), or null when the
// list ends. Blank lines are skipped; a line that gives no path ends the
// list, after an error line that names it; a line whose path no record
// holds is named and passed over (a cut path would name another file).
// Topic files in the mail folder right below the home directory are never
// given. With a selection file, only lines that contain one of its texts
// are taken.
char* next_topic_file(const std::vector<std::string>& joined_lines, std::size_t* next_line,
                      dos::Stream* selection, const char* home);

// Direct mode: indexes one message file with message descriptors.
void index_capture(char* path);

// List mode over JOINED.TXT with an optional selection file and
// missing-message file (paths or null). Stops between two files once the
// break count differs from `break_baseline`. Returns the status to end with.
ExitStatus index_joined_topics(const char* selection_path, const char* missing_path,
                               unsigned short break_baseline);

// The whole program from its command line; ends through fatal_exit.
[[noreturn]] void run_trindex(int argc, char** argv);

// For tests: called with each topic file's path right before it is indexed.
using TopicHook = void (*)(const char* topic_file);
void set_topic_hook_for_test(TopicHook hook);

}  // namespace indexer

#endif
