/*
 * Detects changed files by comparing a kept stamp with a fresh one. look() leaves the kept stamp
 * alone, while changed() replaces it, so each change is reported once. A watch() call must come
 * first, since it fixes the host path that later looks use.
 */
#include "reader/topic_watch.h"

#include "format/check_state.h"
#include "platform/dos.h"
#include "reader/read_marks.h"
#include "shared/home_files.h"
#include "shared/paths.h"

namespace reader {
namespace {}  // namespace

void WatchedFile::watch(const std::string& dos_path) {
  dos_path_ = dos_path;
  platform::Resolved resolved;
  host_path_ = platform::resolve_path(dos_path.c_str(), &resolved) == 0 ? resolved.host_path : "";
  stamp_ = look();
}

platform::FileStamp WatchedFile::look() const { return platform::host_file_stamp(host_path_); }

bool WatchedFile::changed() {
  platform::FileStamp now = look();
  // A file missing at both looks counts as unchanged, whatever else the stamps hold; one that
  // appears or vanishes goes on to the comparison.
  if (!now.exists && !stamp_.exists) return false;
  if (now == stamp_) return false;
  stamp_ = now;
  return true;
}

void HomeWatch::watch(const std::string& home) {
  joined_.watch(shared::dos_join(home, shared::kJoinedName));
  state_.watch(shared::dos_join(home, shared::kCheckStateName));
  log_.watch(shared::dos_join(home, shared::kNewMessLog));
  marks_.watch(shared::dos_join(home, shared::kMarksName));
}

HomeChanges HomeWatch::look() {
  HomeChanges changes;
  // Each file is asked separately, so one change does not leave another file's stamp stale.
  changes.joined = joined_.changed();
  changes.state = state_.changed();
  changes.log = log_.changed();
  changes.marks = marks_.changed();
  return changes;
}

void TopicFiles::watch(const std::string& topic_path) {
  file_.watch(topic_path);
  const char* index_path =
      shared::replace_path_parts(topic_path.c_str(), nullptr, nullptr, shared::kIndexExtension);
  index_.watch(index_path != nullptr ? index_path : "");
}

}  // namespace reader
