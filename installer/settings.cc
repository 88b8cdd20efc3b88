#include "installer/settings.h"

#include <cstdio>
#include <cstring>

namespace insttr {

char install_drive = 'C';
char install_dir[kInstallDirMax + 1] = "";
char path_sep = '\\';
char source_drive = 'A';
char current_drive = 'C';

void set_settings(char drive, const char* dir, char sep, char source, char current) {
  install_drive = drive;
  std::snprintf(install_dir, sizeof install_dir, "%s", dir);
  path_sep = sep;
  source_drive = source;
  current_drive = current;
}

const char* home_name(char* out) {
  std::snprintf(out, kNameBuffer, "%c:%s%cCORVANE", install_drive, install_dir, path_sep);
  return out;
}

const char* subdir_name(const char* sub, char* out) {
  std::snprintf(out, kNameBuffer, "%c:%s%cCORVANE%c%s", install_drive, install_dir, path_sep,
                path_sep, sub);
  return out;
}

const char* tools_file_name(const char* file, char* out) {
  std::snprintf(out, kNameBuffer, "%c:%s%cCORVANE%cTRTOOLS%c%s", install_drive, install_dir,
                path_sep, path_sep, path_sep, file);
  return out;
}

const char* supp_file_name(const char* file, char* out) {
  std::snprintf(out, kNameBuffer, "%c:%s%cCORVANE%cTRSUPP%c%s", install_drive, install_dir,
                path_sep, path_sep, path_sep, file);
  return out;
}

}  // namespace insttr
