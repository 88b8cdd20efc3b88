// The two map files in TRTOOLS, the setup program and the hand-off to the
// communications program.
#ifndef CORVANE_INSTALLER_HANDOFF_H
#define CORVANE_INSTALLER_HANDOFF_H

#include <string>
#include <vector>

#include "installer/settings.h"

namespace insttr {

// A map file: its name in TRTOOLS and its line formats. Every format is
// written with install_drive, install_dir, path_sep three times, then the
// same five again.
struct MapTable {
  const char* file_name;
  const char* const* lines;
  int line_count;
};

extern const MapTable kHelpMap;
extern const MapTable kFilterMap;

// Result of write_map_file when the file cannot be closed.
constexpr StepResult kMapCloseFailed = 65535;

// Writes a map file into TRTOOLS, replacing an older one. 0, 1 when a line
// cannot be written, 65535 when the file cannot be closed; a file that
// cannot be created ends the installer with exit code 1.
StepResult write_map_file(const MapTable& map);

// The environment of the programs the installer starts: PATH, the tools
// directory, and TRDIR, the home directory; nothing else of its own.
std::vector<std::string> child_environment();

// Prints the screen that explains the setup program.
void print_setup_screen();

// Prints the text that ends the installation.
void print_closing_text();

// Runs SETUPTR in TRTOOLS with "VEQ_NAME:<user name>" and waits for it.
// 0, or 1 when it cannot be started or ends with an exit code other than 0.
StepResult run_setup();

// Replaces the installer by TARVO.EXE; returns 1 only when that fails.
StepResult run_comm_program();

}  // namespace insttr

#endif
