#include "session/cycle_lock.h"

#include <cstdio>
#include <cstdlib>

#include "platform/process.h"
#include "session/intake.h"
#include "shared/tool_frame.h"

namespace session {

int take_cycle_lock(const std::string& home, dos::FileLock* lock) {
  const char* callers = std::getenv(kLockVariable);
  if (callers != nullptr && frame::normal_home(callers) == home) return 0;
  std::string path = dos_join(home, kCycleLockFile);
  int taken = lock->acquire(path.c_str(), false);
  if (taken == 0) {
    std::fputs(kWaitingText, stdout);
    std::fflush(stdout);
    taken = lock->acquire(path.c_str(), true);
  }
  return taken == 1 ? 0 : -1;
}

std::vector<std::string> locked_cycle_environment(const std::string& home) {
  const std::string prefix = std::string(kLockVariable) + "=";
  std::vector<std::string> env;
  for (std::string& entry : dos::current_environment()) {
    if (entry.rfind(prefix, 0) != 0) env.push_back(std::move(entry));
  }
  env.push_back(prefix + home);
  return env;
}

}  // namespace session
