#include "setuptr/setup_settings.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/dos.h"

namespace setuptr {

const char* veq_name_argument(int argc, const char* const* argv) {
  const std::size_t prefix = std::strlen(kNamePrefix);
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], kNamePrefix, prefix) == 0) return argv[i] + prefix;
  }
  return nullptr;
}

bool settings_file_name(const char* home, char* out) {
  int n = std::snprintf(out, kSettingsNameMax + 1, "%s%cTRSUPP%cSETUPTR.CFG", home, '\\', '\\');
  return n >= 0 && static_cast<std::size_t>(n) <= kSettingsNameMax;
}

int store_veq_name(const char* file_name, const char* veq_name) {
  dos::Stream out;
  if (out.open(file_name, "w") != 0) return -1;
  out.puts("; Corvane settings, written by SETUPTR\n");
  out.printf("VEQ_NAME=%s\n", veq_name);
  bool written = !out.error();
  int saved = errno;
  if (out.close() != 0) return -1;
  if (!written) {
    errno = saved;
    return -1;
  }
  return 0;
}

int run_setup(int argc, const char* const* argv) {
  const char* name = veq_name_argument(argc, argv);
  if (name == nullptr) {
    std::printf("Usage: setuptr VEQ_NAME:<your VEQ user name>\n");
    return kExitNoName;
  }
  std::string configured;
  dos::setting(dos::kHomeVariable, &configured);
  const char* home = configured.c_str();
  if (home[0] == '\0') {
    std::printf("SETUPTR: TRDIR is not set; cannot find the Corvane directory.\n");
    return kExitNoHome;
  }
  char file_name[kSettingsNameMax + 1];
  if (!settings_file_name(home, file_name)) {
    std::printf("SETUPTR: TRDIR is too long: %s\n", home);
    return kExitNotWritten;
  }
  if (store_veq_name(file_name, name) != 0) {
    std::printf("SETUPTR: could not write %s: %s\n", file_name, std::strerror(errno));
    return kExitNotWritten;
  }
  std::printf("SETUPTR: stored VEQ_NAME=%s in %s\n", name, file_name);
  return kExitStored;
}

}  // namespace setuptr
