#include "session/cycle_lock.h"

#include "platform/dos.h"

namespace session {

std::vector<std::string> locked_cycle_environment(const std::string& home) {
  const std::string prefix = std::string(kLockVariable) + "=";
  const std::string home_prefix = std::string(platform::kHomeVariable) + "=";
  const std::string drives_prefix = std::string(platform::kDrivesVariable) + "=";
  std::vector<std::string> env;
  bool has_home = false;
  bool has_drives = false;
  for (std::string& entry : platform::current_environment()) {
    if (entry.rfind(prefix, 0) == 0) continue;
    has_home |= entry.rfind(home_prefix, 0) == 0;
    has_drives |= entry.rfind(drives_prefix, 0) == 0;
    env.push_back(std::move(entry));
  }
  // A setup taken from the configuration file holds for the whole cycle: a
  // file rewritten meanwhile must not give a later tool another home (its
  // TRLOCK would no longer name it) or another drive table.
  if (!has_home) env.push_back(home_prefix + home);
  if (!has_drives) env.push_back(drives_prefix + platform::drive_table_text());
  env.push_back(prefix + home);
  return env;
}

}  // namespace session
