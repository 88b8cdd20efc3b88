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
  dos::Resolved resolved;
  host_path_ = dos::resolve_path(dos_path.c_str(), &resolved) == 0 ? resolved.host_path : "";
  stamp_ = look();
}

dos::FileStamp WatchedFile::look() const { return dos::host_file_stamp(host_path_); }

bool WatchedFile::changed() {
  dos::FileStamp now = look();
  if (!now.exists && !stamp_.exists) return false;
  if (now == stamp_) return false;
  stamp_ = now;
  return true;
}

void HomeWatch::watch(const std::string& home) {
  joined_.watch(paths::dos_join(home, paths::kJoinedName));
  state_.watch(paths::dos_join(home, paths::kCheckStateName));
  log_.watch(paths::dos_join(home, paths::kNewMessLog));
  marks_.watch(paths::dos_join(home, paths::kMarksName));
}

HomeChanges HomeWatch::look() {
  HomeChanges changes;
  changes.joined = joined_.changed();
  changes.state = state_.changed();
  changes.log = log_.changed();
  changes.marks = marks_.changed();
  return changes;
}

void TopicFiles::watch(const std::string& topic_path) {
  file_.watch(topic_path);
  const char* index_path =
      paths::replace_path_parts(topic_path.c_str(), nullptr, nullptr, paths::kIndexExtension);
  index_.watch(index_path != nullptr ? index_path : "");
}

}  // namespace reader
