// Declares the two map files in TRTOOLS, the setup program and the hand-off to
// the communications program.
#ifndef CORVANE_INSTALLER_HANDOFF_H
#define CORVANE_INSTALLER_HANDOFF_H

#include <string>
#include <vector>

#include "installer/dialogue.h"
#include "installer/logon.h"
#include "installer/settings.h"

namespace installer {

// A file named in a map file, as home_name composes it from `sub` and `file`
// with the home directory's name in lower case.
struct MapName {
  const char* sub;
  const char* file;
};

// A line of a map file: `lead`, then the first name, and, when there is a
// second name, `middle` and the second name.
struct MapLine {
  const char* lead;
  MapName first;
  const char* middle;
  MapName second;
};

// A map file: its name in TRTOOLS and its lines.
struct MapTable {
  const char* file_name;
  const MapLine* lines;
  int line_count;
};

extern const MapTable kHelpMap;
extern const MapTable kFilterMap;

// Result of write_map_file when the file cannot be closed.
constexpr StepResult kMapCloseFailed = 65535;

// Returns the lines of a map file for these settings, each ending in "\n".
std::vector<std::string> map_lines(const InstallSettings& settings, const MapTable& map);

// Writes a map file into TRTOOLS, replacing an older one. With `ask`, an older
// one that differs is replaced only when the user agrees. Returns 0 (also when
// the user keeps the older one), 1 when a line cannot be written, or 65535 when
// the file cannot be closed. A file that cannot be created ends the installer
// with exit code 1.
StepResult write_map_file_or_exit(Dialogue& dialogue, const InstallSettings& settings,
                                  const MapTable& map, bool ask);

// Returns the environment of the programs the installer starts: PATH, the tools
// directory and TRDIR, the home directory. It adds nothing else of its own.
std::vector<std::string> child_environment(const InstallSettings& settings);

// Prints the screen that explains the setup program.
void print_setup_screen();

// Prints the text that ends the installation.
void print_closing_text();

// Runs SETUPTR in TRTOOLS with "VEQ_NAME:<user name>" and waits for it. Returns
// 0, or 1 when it cannot be started or ends with an exit code other than 0.
StepResult run_setup(const InstallSettings& settings, const LogonAnswers& answers);

// Replaces the installer's process by TARVO.EXE. It returns, with 1, only when
// that fails.
StepResult become_comm_program(const InstallSettings& settings);

}  // namespace installer

#endif
