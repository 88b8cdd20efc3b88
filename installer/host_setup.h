// The end of an install on this host: the configuration file that gives
// every later shell the drive table and the home directory.
#ifndef CORVANE_INSTALLER_HOST_SETUP_H
#define CORVANE_INSTALLER_HOST_SETUP_H

#include <string>

#include "installer/dialogue.h"
#include "installer/settings.h"

namespace insttr {

// A new file's text: a comment, the drive table and the home directory.
std::string host_setup_text(const std::string& drive_table, const char* home);

// The two settings' lines alone.
std::string setting_lines(const std::string& drive_table, const char* home);

// Writes the user's configuration file with the drive table in force and
// the installation's home directory, after saying so and showing its text:
// a file that is there keeps every line but its TRDRIVES and TRDIR lines.
// Asks first when the file there names another home, and when the user
// keeps it says which home later shells use and how to change that.
// Without a place for the file (no XDG_CONFIG_HOME, no HOME), or with a
// file there that cannot be read, it shows the settings to set by hand.
// True when the file holds the new text.
bool write_host_setup_or_exit(Dialogue& dialogue, const InstallSettings& settings);

}  // namespace insttr

#endif
