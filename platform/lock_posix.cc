// Takes advisory locks on lock files with flock on a descriptor of our own.
#include "platform/files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "platform/drives.h"

namespace platform {

FileLock::~FileLock() { release(); }

int FileLock::acquire(const char* path, bool wait) {
  release();
  Resolved resolved;
  if (path == nullptr || resolve_path(path, &resolved) != 0) {
    if (path == nullptr) errno = ENOENT;
    return -1;
  }
  int fd = ::open(resolved.host_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  // A lock file made read-only still serves: flock needs no write access.
  if (fd < 0 && (errno == EACCES || errno == EROFS)) {
    fd = ::open(resolved.host_path.c_str(), O_RDONLY | O_CLOEXEC);
  }
  if (fd < 0) return -1;
  int result;
  do {
    result = ::flock(fd, LOCK_EX | (wait ? 0 : LOCK_NB));
  } while (result != 0 && errno == EINTR);
  if (result != 0) {
    int error = errno;
    ::close(fd);
    if (error == EWOULDBLOCK) return 0;
    errno = error;
    return -1;
  }
  fd_ = fd;
  return 1;
}

int FileLock::share_with_children() {
  if (fd_ < 0) {
    errno = EBADF;
    return -1;
  }
  // flock belongs to the open file, so a child's inherited descriptor
  // keeps it held after this process is gone.
  int flags = ::fcntl(fd_, F_GETFD);
  if (flags < 0 || ::fcntl(fd_, F_SETFD, flags & ~FD_CLOEXEC) < 0) return -1;
  shared_ = true;
  return 0;
}

void FileLock::release() {
  if (fd_ < 0) return;
  int saved = errno;
  // Unlocking would take the lock from the children that share it too; only
  // closing leaves it to them.
  if (!shared_) ::flock(fd_, LOCK_UN);
  ::close(fd_);
  shared_ = false;
  fd_ = -1;
  errno = saved;
}

}  // namespace platform
