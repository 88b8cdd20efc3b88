/*
 * Asks the system for the host's name and for random bytes.
 */
#include "platform/host_info.h"

#include <errno.h>
#include <sys/random.h>
#include <unistd.h>

namespace platform {

std::string host_name() {
  // One byte is held back from gethostname, so that a cut-off name still ends in zero.
  char name[256] = {};
  if (::gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') return "localhost";
  return name;
}

int random_bytes(void* data, std::size_t size) {
  auto* p = static_cast<unsigned char*>(data);
  while (size > 0) {
    ssize_t got = ::getrandom(p, size, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    // getrandom may give fewer bytes than asked.
    p += got;
    size -= static_cast<std::size_t>(got);
  }
  return 0;
}

}  // namespace platform
