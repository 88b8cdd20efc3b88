#include "session/cycle_lock.h"

#include "platform/process.h"

namespace session {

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
