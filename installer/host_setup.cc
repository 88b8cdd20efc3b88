/*
 * Composes the lines that record the drive table and the home directory, shows them and writes
 * them to the user's configuration file. The text is made before the path is checked, because it
 * is also what the user is told to set by hand when there is no path. A return of false covers a
 * missing path, a refusal by the user and a failed write alike.
 */
#include "installer/host_setup.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/dos.h"
#include "shared/tool_frame.h"

namespace insttr {

std::string host_setup_text(const std::string& drive_table, const char* home) {
  return "# Corvane's setup, written by INSTTR. TRDRIVES and TRDIR in the\n"
         "# environment win over these lines.\n"
         "TRDRIVES=" +
         drive_table + "\nTRDIR=" + home + "\n";
}

bool write_host_setup_or_exit(Dialogue& dialogue, const InstallSettings& settings) {
  char home[kNameBuffer];
  home_name(settings, home);
  const std::string text = host_setup_text(dos::drive_table_text(), home);
  const std::string path = dos::user_config_path();
  if (path.empty()) {
    std::printf(
        "\nNeither XDG_CONFIG_HOME nor HOME is set, so INSTTR writes no configuration\n"
        "file. Set these two variables in every shell that runs Corvane:\n\n%s\n",
        text.c_str());
    return false;
  }
  std::printf(
      "\nINSTTR will now write the configuration file\n%s\nso that every program of Corvane "
      "finds its drives and its home directory\nin any later shell:\n\n%s\n",
      path.c_str(), text.c_str());
  dos::ConfigFile old = dos::read_config_file(path);
  // Both names are compared in normal form, so another spelling of the same home, c:/corvane/ for
  // C:\CORVANE, is replaced without a question.
  if (old.has_home && frame::normal_home(old.home) != frame::normal_home(home)) {
    std::printf("The file there now names another home directory:\n\nTRDIR=%s\n\n",
                old.home.c_str());
    std::printf("Replace it? Y)es or N)o\n");
    if (ask_yes_no_or_exit(dialogue) == 'n') {
      std::printf("The configuration file is left as it was.\n");
      return false;
    }
  }
  if (dos::write_config_file(path, text) != 0) {
    std::printf("Could not write %s: %s.\nSet TRDRIVES and TRDIR in every shell instead.\n",
                path.c_str(), std::strerror(errno));
    return false;
  }
  std::printf("Wrote %s.\n", path.c_str());
  return true;
}

}  // namespace insttr
