#include "shared/home_check.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/dos.h"
#include "shared/home_files.h"

namespace shared {
namespace {

std::string host_folder(const std::string& dos_path) {
  platform::Resolved resolved;
  return platform::resolve_path(dos_path.c_str(), &resolved) == 0 ? resolved.host_path : "?";
}

// Says why the home's TRNEW is not there: there is no drive table at all, the
// table lacks the drive or its folder is gone, or there is no installation.
std::string missing_home_reason(const std::string& home) {
  if (!platform::drive_table_listed()) {
    std::string drives;
    const bool set =
        platform::setting(platform::kDrivesVariable, &drives) != platform::SettingSource::kNone;
    const std::string user = platform::user_config_path();
    return std::string(set ? "TRDRIVES lists no drive"
                           : "TRDRIVES is not set (nor in a configuration file)") +
           ", so drive C: is the host's root folder /.\nSet TRDRIVES to the drive table Corvane "
           "was installed with" +
           (user.empty() ? std::string(".") : " (INSTTR writes it to " + user + ").");
  }
  int letter = home.size() > 1 && home[1] == ':' ? home[0] : platform::current_drive();
  std::string trouble = platform::drive_trouble(letter);
  if (!trouble.empty()) return trouble;
  return "install Corvane with INSTTR first, or set TRDIR to the home directory (" +
         host_folder(home) + ").";
}

std::string cannot_read(const std::string& folder, int error) {
  return folder + " cannot be read (the host folder " + host_folder(folder) +
         "): " + std::strerror(error) +
         ".\nGive yourself access to it and to the folders above it (chmod u+rx), or set TRDIR "
         "to\na home directory of your own.";
}

std::string cannot_write(const std::string& folder, int error) {
  const std::string host = host_folder(folder);
  return folder + " cannot be written (the host folder " + host + "): " + std::strerror(error) +
         ".\nThe cycle writes its files there: " +
         (error == EROFS ? std::string("mount its disk for writing")
                         : "give yourself write access to it\n(chmod u+w " + host + ")") +
         ", then run tarvo again.";
}

}  // namespace

std::string home_trouble(const std::string& home, HomeUse use) {
  const std::string new_dir = shared::dos_join(home, shared::kNewDir);
  std::vector<std::string> folders = {home, new_dir};
  if (use == HomeUse::kCycle) folders.push_back(shared::dos_join(home, shared::kOldDir));
  for (const std::string& folder : folders) {
    if (platform::folder_access(folder.c_str(), false) == 0) continue;
    const int error = errno;
    // A home that is not there is reported by its TRNEW, which every installed
    // home has.
    if (error == ENOENT || error == ENOTDIR)
      return (folder == home ? new_dir : folder) + " is not there: " + missing_home_reason(home);
    // The reader reads nothing in TRNEW, so it is enough that TRNEW is there.
    if (use == HomeUse::kRead && folder == new_dir) continue;
    return cannot_read(folder, error);
  }
  if (use == HomeUse::kRead) return {};
  for (const std::string& folder : folders) {
    if (platform::folder_access(folder.c_str(), true) != 0) return cannot_write(folder, errno);
  }
  return {};
}

}  // namespace shared
