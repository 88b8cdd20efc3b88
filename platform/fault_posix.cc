// The kill switch of platform/fault.h.
#include "platform/fault.h"

#include <signal.h>
#include <unistd.h>

#include <cstdlib>

namespace dos::internal {
namespace {

long chosen_change() {
  const char* value = std::getenv(kKillAtVariable);
  if (value == nullptr) return 0;
  char* end = nullptr;
  long n = std::strtol(value, &end, 10);
  return end != value && n > 0 ? n : 0;
}

}  // namespace

bool count_change() {
  static const long chosen = chosen_change();
  static long count = 0;
  if (chosen == 0) return false;
  return ++count == chosen;
}

void kill_self() {
  ::kill(::getpid(), SIGKILL);
  ::_exit(137);  // not reached
}

}  // namespace dos::internal
