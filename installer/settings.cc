#include "installer/settings.h"

#include <cstdio>
#include <initializer_list>

namespace installer {

const char* home_name(const InstallSettings& settings, char* out, const char* sub, const char* file,
                      const char* home_dir) {
  int n = std::snprintf(out, kNameBuffer, "%c:%s%c%s", settings.install_drive, settings.install_dir,
                        settings.path_sep, home_dir);
  for (const char* part : {sub, file}) {
    if (part == nullptr || n < 0 || static_cast<std::size_t>(n) >= kNameBuffer) continue;
    // snprintf returns the length it wanted, so n can pass kNameBuffer; the test above then skips
    // further parts and keeps kNameBuffer - n from wrapping.
    n += std::snprintf(out + n, kNameBuffer - n, "%c%s", settings.path_sep, part);
  }
  return out;
}

void set_comm_dir(InstallSettings& settings, const char* dir) {
  std::snprintf(settings.comm_dir, sizeof settings.comm_dir, "%s", dir ? dir : "");
}

}  // namespace installer
