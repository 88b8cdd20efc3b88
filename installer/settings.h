// The installation settings that the opening dialogue fills in, and the
// names every step composes from them.
#ifndef CORVANE_INSTALLER_SETTINGS_H
#define CORVANE_INSTALLER_SETTINGS_H

#include <cstddef>
#include <cstdint>

namespace insttr {

// A step's result: 0 success, anything else failure.
using StepResult = std::uint16_t;

// Longest install_dir: the longest composed name (the logon template in
// TRSUPP) must stay within 65 characters.
constexpr std::size_t kInstallDirMax = 35;
// Longest composed name of a directory or support file.
constexpr std::size_t kNameMax = 65;
// Longest composed destination of a copied file.
constexpr std::size_t kDestinationMax = 79;
// Buffer for any composed name.
constexpr std::size_t kNameBuffer = kDestinationMax + 1;

// Drive to install on, upper case.
extern char install_drive;
// Directory under which CORVANE is made, as typed, beginning with a
// separator and without a trailing one; "" for the root.
extern char install_dir[kInstallDirMax + 1];
// Separator of every composed name: '\' or '/', as the user typed it.
extern char path_sep;
// Drive holding the distribution files, upper case.
extern char source_drive;
// Drive that was current during the opening dialogue.
extern char current_drive;

// Sets all five settings at once (for the dialogue and for tests).
void set_settings(char drive, const char* dir, char sep, char source, char current);

// "%c:%s%cCORVANE": the home directory.
const char* home_name(char* out);
// "%c:%s%cCORVANE%c<sub>": one of the four subdirectories.
const char* subdir_name(const char* sub, char* out);
// "%c:%s%cCORVANE%cTRTOOLS%c<file>".
const char* tools_file_name(const char* file, char* out);
// "%c:%s%cCORVANE%cTRSUPP%c<file>".
const char* supp_file_name(const char* file, char* out);

}  // namespace insttr

#endif
