/*
 * Joins folder and name with one separator; an empty folder yields a leading backslash.
 */
#include "shared/home_files.h"

namespace shared {

std::string dos_join(std::string_view dir, std::string_view name) {
  std::string path(dir);
  if (path.empty() || (path.back() != '\\' && path.back() != '/')) path += '\\';
  path += name;
  return path;
}

}  // namespace shared
