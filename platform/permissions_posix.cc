#include "platform/permissions.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/drives.h"

namespace platform {

int restrict_to_owner(const char* path) {
  Resolved r;
  if (resolve_path(path, &r) != 0) return -1;
  return ::chmod(r.host_path.c_str(), S_IRUSR | S_IWUSR) == 0 ? 0 : -1;
}

int create_owner_only(const char* path) {
  Resolved r;
  if (resolve_path(path, &r) != 0) return -1;
  if (r.exists) {
    errno = EACCES;
    return -1;
  }
  // O_EXCL refuses a name that appeared after the check above, reported as the same EACCES.
  int fd = ::open(r.host_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
  if (fd < 0) {
    if (errno == EEXIST) errno = EACCES;
    return -1;
  }
  // The umask can only take bits away; make sure nothing else was added.
  int result = ::fchmod(fd, S_IRUSR | S_IWUSR);
  ::close(fd);
  return result == 0 ? 0 : -1;
}

int folder_access(const char* path, bool write) {
  Resolved r;
  if (resolve_path(path, &r) != 0) return -1;
  struct stat st;
  // A folder above that cannot be searched shows here as EACCES.
  if (::stat(r.host_path.c_str(), &st) != 0) return -1;
  if (!S_ISDIR(st.st_mode)) {
    errno = ENOTDIR;
    return -1;
  }
  // The effective user is the one whose rights count, as for an open.
  int wanted = R_OK | X_OK | (write ? W_OK : 0);
  return ::faccessat(AT_FDCWD, r.host_path.c_str(), wanted, AT_EACCESS) == 0 ? 0 : -1;
}

int host_file_mode(const char* host_path) {
  struct stat st;
  if (::stat(host_path, &st) != 0) return -1;
  return static_cast<int>(st.st_mode & 07777);
}

}  // namespace platform
