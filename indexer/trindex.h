// TRINDEX is the indexer program. Direct mode indexes one capture with message descriptors. List
// mode indexes the topic files of JOINED.TXT (optionally only those a selection file names) with
// sorted index entries and, with a missing-message file, reports gaps and repeats and rewrites each
// topic file in number order.
#ifndef CORVANE_INDEXER_TRINDEX_H
#define CORVANE_INDEXER_TRINDEX_H

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "indexer/trindex_status.h"
#include "shared/status_words.h"

namespace platform {
class Stream;
}
namespace shared {
class HomeLock;
}

namespace indexer {

// This is called with each topic file's path right before it is indexed.
using TopicHook = std::function<void(const char* topic_file)>;

// Lists the topic files to index from JOINED.TXT's lines. Blank lines are skipped; a line that
// gives no path ends the list, after an error line that names it; a line whose path no record holds
// is named and passed over (a cut path would name another file). Topic files in the mail folder
// right below the home directory are never given. With a selection file, only lines that contain
// one of its texts are taken.
class TopicFileList {
 public:
  // The lines and the selection file (which may be null) are used where they are, not copied, so
  // they must outlive the list.
  TopicFileList(const std::vector<std::string>& joined_lines, platform::Stream* selection,
                std::string_view home);

  // Returns the path of the next topic file (in upper case, valid until the next call), or null
  // when the list ends.
  char* next();

 private:
  const std::vector<std::string>& lines_;
  platform::Stream* const selection_;
  const std::string home_;
  std::size_t next_line_ = 0;
  char path_[100] = {};
};

// Runs direct mode: indexes one message file with message descriptors (the path is converted to
// upper case in place). Returns the status to end with.
shared::ToolStatus index_capture(char* path);

// Runs list mode over JOINED.TXT with an optional selection file and missing-message file (paths or
// null), for the home directory `home`. With a missing-message file, `repeats_path` (or null) names
// the file that keeps what the check drops (MessageIndexer::keep_repeats_in). It stops between two
// files once the break count differs from `break_baseline`. Returns the status to end with.
shared::ToolStatus index_joined_topics(const char* home, const char* selection_path,
                                       const char* missing_path, unsigned short break_baseline,
                                       const TopicHook& before_topic = {},
                                       const char* repeats_path = nullptr);

// Runs the whole program from its command line, after the frame has started. It locates the home
// directory, which may end the program with exit code 55. List mode takes the home's run lock into
// `lock`, which the caller keeps until the program ends. Returns the status to end with.
shared::ToolStatus run_trindex_or_exit(int argc, char** argv, shared::HomeLock* lock);

}  // namespace indexer

#endif
