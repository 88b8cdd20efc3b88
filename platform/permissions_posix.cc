#include "platform/permissions.h"

#include <sys/stat.h>

#include "platform/drives.h"

namespace dos {

int restrict_to_owner(const char* path) {
  Resolved r;
  if (resolve_path(path, &r) != 0) return -1;
  return ::chmod(r.host_path.c_str(), S_IRUSR | S_IWUSR) == 0 ? 0 : -1;
}

}  // namespace dos
