/*
 * Does host file work with plain POSIX calls and reports failures through errno. A save tries
 * write_fresh on the target first, so the exclusive open itself tests for an existing file; only
 * EEXIST with `replace` set leads on to a second write beside the target and a rename. Descriptor
 * closes on early returns, while the writing paths close explicitly so that a late write error
 * still counts as failure.
 */
#include "platform/host_save.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <string>

namespace platform {
namespace {

// Owns a descriptor and closes it when it goes.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  // Closes it now, for the error a close reports. Returns 0, or -1 with errno.
  int close() {
    const int fd = fd_;
    // Cleared before the close so that the destructor can't close the same number again.
    fd_ = -1;
    return ::close(fd);
  }

 private:
  int fd_;
};

int write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return -1;
    // A short write is normal: if 4 of 10 bytes went out, the next turn offers the remaining 6.
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

// Creates `path` exclusively and writes the bytes; a file left half written is
// removed.
int write_fresh(const std::string& path, std::string_view bytes) {
  Descriptor fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
  if (fd.get() < 0) return -1;
  if (write_all(fd.get(), bytes) != 0 || fd.close() != 0) {
    // Reached only after the open created the file, so the unlink can't remove one that was there
    // before; unlink may change errno, hence the copy.
    const int saved = errno;
    ::unlink(path.c_str());
    errno = saved;
    return -1;
  }
  return 0;
}

}  // namespace

std::string absolute_host_path(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  char folder[PATH_MAX];
  if (::getcwd(folder, sizeof folder) == nullptr) return path;
  std::string out = folder;
  // In the root folder getcwd gives "/", so "a.txt" becomes "/a.txt" and not "//a.txt".
  if (out.back() != '/') out += '/';
  return out + path;
}

bool is_host_directory(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

int save_host_file(const std::string& path, std::string_view bytes, bool replace,
                   std::string* written) {
  const std::string target = absolute_host_path(path);
  if (write_fresh(target, bytes) == 0) {
    *written = target;
    return 0;
  }
  if (errno != EEXIST || !replace) return -1;
  struct stat status {};
  // lstat looks at a symbolic link itself, so a link to a folder passes the check below and the
  // rename replaces the link, not what it points to.
  if (::lstat(target.c_str(), &status) != 0) return -1;
  if (S_ISDIR(status.st_mode)) {
    errno = EISDIR;
    return -1;
  }
  // Staying in the target's folder keeps the rename within one directory; process 412 saving
  // /tmp/a writes /tmp/a.new-412.
  const std::string aside = target + ".new-" + std::to_string(::getpid());
  if (write_fresh(aside, bytes) != 0) return -1;
  if (::rename(aside.c_str(), target.c_str()) != 0) {
    const int saved = errno;
    ::unlink(aside.c_str());
    errno = saved;
    return -1;
  }
  *written = target;
  return 0;
}

std::string host_working_dir() {
  char buf[PATH_MAX];
  return ::getcwd(buf, sizeof buf) != nullptr ? std::string(buf) : std::string();
}

int append_host_file(const std::string& host_path, std::string_view bytes) {
  Descriptor fd(
      ::open(host_path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOCTTY, 0666));
  if (fd.get() < 0 || write_all(fd.get(), bytes) != 0) return -1;
  return fd.close();
}

int read_host_file(const std::string& host_path, std::string* text) {
  Descriptor fd(::open(host_path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
  if (fd.get() < 0) return -1;
  // Gathered locally so that *text keeps its old value when a read fails midway.
  std::string bytes;
  char block[1 << 14];
  for (;;) {
    const ssize_t n = ::read(fd.get(), block, sizeof block);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    bytes.append(block, static_cast<std::size_t>(n));
  }
  *text = std::move(bytes);
  return 0;
}

}  // namespace platform
