/*
 * Turns one stat of a host path into a comparable stamp, left at its defaults on failure.
 */
#include <sys/stat.h>

#include "platform/file_stamp.h"

namespace platform {

FileStamp host_file_stamp(const std::string& host_path) {
  FileStamp stamp;
  struct stat st;
  // Links are followed, so a dangling one counts as absent.
  if (host_path.empty() || ::stat(host_path.c_str(), &st) != 0) return stamp;
  stamp.exists = true;
  stamp.device = static_cast<std::uint64_t>(st.st_dev);
  stamp.inode = static_cast<std::uint64_t>(st.st_ino);
  stamp.size = static_cast<std::int64_t>(st.st_size);
  // Seconds are widened before multiplying: 2 s and 5 ns give 2000000005.
  stamp.modified_ns =
      static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  stamp.changed_ns = static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
  return stamp;
}

}  // namespace platform
