#include "platform/host_save.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <string>

#include "platform/child_posix.h"

namespace dos {

std::string host_working_dir() {
  char buf[PATH_MAX];
  return ::getcwd(buf, sizeof buf) != nullptr ? std::string(buf) : std::string();
}

int append_host_file(const std::string& host_path, std::string_view bytes) {
  internal::UniqueFd fd(
      ::open(host_path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOCTTY, 0666));
  if (!fd) return -1;
  for (std::size_t done = 0; done < bytes.size();) {
    ssize_t n = ::write(fd.get(), bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return -1;
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

int read_host_file(const std::string& host_path, std::string* text) {
  internal::UniqueFd fd(::open(host_path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
  if (!fd) return -1;
  std::string bytes;
  char block[1 << 14];
  for (;;) {
    ssize_t n = ::read(fd.get(), block, sizeof block);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    bytes.append(block, static_cast<std::size_t>(n));
  }
  *text = std::move(bytes);
  return 0;
}

}  // namespace dos
