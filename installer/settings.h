// Declares the installation settings that the opening dialogue fills in, and
// the names that every step composes from them.
#ifndef CORVANE_INSTALLER_SETTINGS_H
#define CORVANE_INSTALLER_SETTINGS_H

#include <cstddef>
#include <cstdint>

#include "shared/home_files.h"

namespace installer {

// A step's result: 0 is success, anything else is failure.
using StepResult = std::uint16_t;

// The longest install_dir, so that the longest composed name (the logon
// template in TRSUPP) stays within 65 characters.
constexpr std::size_t kInstallDirMax = 35;
// Longest composed name of a directory or support file.
constexpr std::size_t kNameMax = 65;
// Longest composed destination of a copied file.
constexpr std::size_t kDestinationMax = 79;
// Buffer for any composed name.
constexpr std::size_t kNameBuffer = kDestinationMax + 1;
// Longest PATH value handled, and so the longest PATH directory.
constexpr std::size_t kPathValueMax = 129;

// The home directory's own name as every composed name has it; the map files
// have it in lower case.
constexpr char kHomeDir[] = "CORVANE";
constexpr char kMapHomeDir[] = "corvane";

struct InstallSettings {
  // The drive to install on, in upper case.
  char install_drive = 'C';
  // The directory under which CORVANE is made, as typed. It begins with a
  // separator and has no trailing one; it is "" for the root.
  char install_dir[kInstallDirMax + 1] = "";
  // The separator of every composed name: '\' or '/', as the user typed it.
  char path_sep = '\\';
  // The drive that holds the distribution files, in upper case.
  char source_drive = 'A';
  // The drive that was current during the opening dialogue.
  char current_drive = 'C';
  // Where the communications program goes: a PATH directory as listed, or ""
  // for TRTOOLS.
  char comm_dir[kPathValueMax + 1] = "";
};

// Composes "<drive>:<install_dir><sep>CORVANE", then "<sep><sub>" when `sub` is
// given and "<sep><file>" when `file` is, into `out` (kNameBuffer bytes). The
// result is the home directory, one of its subdirectories or a file in one,
// with `home_dir` as the home directory's own name. Returns `out`.
const char* home_name(const InstallSettings& settings, char* out, const char* sub = nullptr,
                      const char* file = nullptr, const char* home_dir = kHomeDir);

// Sets where the communications program goes: a PATH directory, or null
// for TRTOOLS.
void set_comm_dir(InstallSettings& settings, const char* dir);

}  // namespace installer

#endif
