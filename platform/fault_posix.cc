// Implements the kill switch of platform/fault.h.
#include "platform/fault.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace platform::internal {
namespace {

long chosen_change() {
  const char* value = std::getenv(kKillAtVariable);
  if (value == nullptr) return 0;
  char* end = nullptr;
  long n = std::strtol(value, &end, 10);
  return end != value && n > 0 ? n : 0;
}

// Adds one to the count in the shared file and returns the new count, or -1
// when the file cannot be used (the process then counts alone).
long count_in_file(const char* path) {
  int fd = ::open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return -1;
  // Two programs of one cycle may run at once (one left behind by a kill).
  while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
  }
  char text[32] = {};
  ssize_t got = ::pread(fd, text, sizeof text - 1, 0);
  long count = got > 0 ? std::strtol(text, nullptr, 10) + 1 : 1;
  int length = std::snprintf(text, sizeof text, "%ld\n", count);
  bool written = ::pwrite(fd, text, static_cast<std::size_t>(length), 0) == length;
  ::close(fd);
  return written ? count : -1;
}

}  // namespace

bool count_change() {
  static const long chosen = chosen_change();
  static const char* shared_file = std::getenv(kKillCountVariable);
  static long count = 0;
  if (chosen == 0) return false;
  if (shared_file != nullptr && *shared_file != '\0') {
    long shared = count_in_file(shared_file);
    if (shared > 0) return shared == chosen;
  }
  return ++count == chosen;
}

void kill_self() {
  ::kill(::getpid(), SIGKILL);
  ::_exit(137);  // not reached
}

}  // namespace platform::internal
