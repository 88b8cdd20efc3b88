/*
 * Records the drive table and the home directory in the user's configuration file, or prints them
 * for setting by hand. write_host_setup_or_exit finds the file's path, reads what is there,
 * composes the new text, shows it, asks if another home would be displaced, and only then writes.
 * Each way out before the write returns false and leaves an existing file untouched.
 */
#include "installer/host_setup.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/dos.h"
#include "shared/tool_frame.h"

namespace installer {
namespace {

// Tells, after the user kept a file that names another home, which home later
// shells take and what would give them this one.
void tell_later_shells(const std::string& path, const std::string& kept_home,
                       const std::string& settings_text, const char* home) {
  std::printf(
      "Later shells that do not set TRDIR will use the home directory it names,\n"
      "%s; only the Tarvo that INSTTR starts now works on %s.\n"
      "To use %s in a later shell, set there\n\n%s\n"
      "or put these two lines in %s\nin place of its TRDRIVES and TRDIR lines.\n",
      kept_home.c_str(), home, home, settings_text.c_str(), path.c_str());
}

}  // namespace

std::string host_setup_text(const std::string& drive_table, const char* home) {
  return "# Corvane's setup, written by INSTTR. TRDRIVES and TRDIR in the\n"
         "# environment win over these lines.\n" +
         setting_lines(drive_table, home);
}

// A table text T and the home C:\CORVANE give the lines TRDRIVES=T and TRDIR=C:\CORVANE, each with
// its own line end.
std::string setting_lines(const std::string& drive_table, const char* home) {
  return "TRDRIVES=" + drive_table + "\nTRDIR=" + home + "\n";
}

bool write_host_setup_or_exit(Dialogue& dialogue, const InstallSettings& settings) {
  char home[kNameBuffer];
  home_name(settings, home);
  const std::string drives = platform::drive_table_text();
  const std::string path = platform::user_config_path();
  if (path.empty()) {
    std::printf(
        "\nNeither XDG_CONFIG_HOME nor HOME is set, so INSTTR writes no configuration\n"
        "file. Set these two variables in every shell that runs Corvane:\n\n%s\n",
        host_setup_text(drives, home).c_str());
    return false;
  }
  platform::ConfigFile old = platform::read_config_file(path);
  // Not found with complaints means that the file could not be read; not found without complaints
  // means that there is none, and a new one is made below.
  if (!old.found && !old.complaints.empty()) {
    // A file that is there but cannot be read is never written over unseen.
    std::printf(
        "\nINSTTR cannot read the configuration file\n%s\nand leaves it as it is. Set these "
        "two variables in every shell that runs Corvane:\n\n%s\n",
        path.c_str(), setting_lines(drives, home).c_str());
    host_hint(old.complaints.front());
    return false;
  }
  // Only the two settings change in a file that is there: the user's own
  // lines stay.
  const std::string text = old.found ? platform::config_text_with(old.text, drives, home)
                                     : host_setup_text(drives, home);
  std::printf(
      "\nINSTTR will now write the configuration file\n%s\nso that every program of Corvane "
      "finds its drives and its home directory\nin any later shell:\n\n%s\n",
      path.c_str(), text.c_str());
  // Both homes are compared in their normal_home form, so two spellings with the same form raise
  // no question. A file without a TRDIR setting, or with this same home, is rewritten without
  // asking.
  if (old.has_home && shared::normal_home(old.home) != shared::normal_home(home)) {
    std::printf("The file there now names another home directory:\n\nTRDIR=%s\n\n",
                old.home.c_str());
    std::printf("Replace it? Y)es or N)o\n");
    if (ask_yes_no_or_exit(dialogue) == 'n') {
      std::printf("The configuration file is left as it was.\n");
      tell_later_shells(path, old.home, setting_lines(drives, home), home);
      return false;
    }
  }
  // errno is read directly after the failed write, before another call can change it.
  if (platform::write_config_file(path, text) != 0) {
    std::printf("Could not write %s: %s.\nSet TRDRIVES and TRDIR in every shell instead.\n",
                path.c_str(), std::strerror(errno));
    return false;
  }
  std::printf("Wrote %s.\n", path.c_str());
  return true;
}

}  // namespace installer
