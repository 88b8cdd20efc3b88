// Finishes an install on this host by writing the configuration file that gives
// every later shell the drive table and the home directory.
#ifndef CORVANE_INSTALLER_HOST_SETUP_H
#define CORVANE_INSTALLER_HOST_SETUP_H

#include <string>

#include "installer/dialogue.h"
#include "installer/settings.h"

namespace installer {

// Returns a new file's text: a comment, the drive table and the home directory.
std::string host_setup_text(const std::string& drive_table, const char* home);

// Returns the lines of the two settings alone.
std::string setting_lines(const std::string& drive_table, const char* home);

// Writes the user's configuration file with the drive table in force and the
// installation's home directory, after saying so and showing its text. A file
// that is already there keeps every line except its TRDRIVES and TRDIR lines.
// When the file there names another home it asks first, and when the user keeps
// that file it says which home later shells use and how to change that. When
// there is no place for the file (no XDG_CONFIG_HOME, no HOME), or the file
// there cannot be read, it shows the settings to set by hand. Returns true when
// the file holds the new text.
bool write_host_setup_or_exit(Dialogue& dialogue, const InstallSettings& settings);

}  // namespace installer

#endif
