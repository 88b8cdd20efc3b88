// A file's stamp holds enough of what the host knows of it (its identity, size
// and the times of its last changes, to the nanosecond) to tell that it was
// written, replaced or removed since it was last looked at. A program that
// follows files other programs change uses it.
#ifndef CORVANE_PLATFORM_FILE_STAMP_H
#define CORVANE_PLATFORM_FILE_STAMP_H

#include <cstdint>
#include <string>

namespace platform {

struct FileStamp {
  bool exists = false;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t size = 0;
  std::int64_t modified_ns = 0;  // the data's last change
  std::int64_t changed_ns = 0;   // the inode's last change (a write, a rename)
  bool operator==(const FileStamp&) const = default;
};

// Returns the stamp of a host file; a file that is not there (or cannot be
// looked at) has a stamp with exists false. It never follows a path through the
// drive table: the caller resolves a DOS path once (resolve_path) and looks at
// its host path as often as it likes, at the cost of one stat.
FileStamp host_file_stamp(const std::string& host_path);

}  // namespace platform

#endif
