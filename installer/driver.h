// Declares INSTTR's command line, opening dialogue, option runs and full run.
#ifndef CORVANE_INSTALLER_DRIVER_H
#define CORVANE_INSTALLER_DRIVER_H

#include <cstdint>
#include <vector>

#include "installer/dialogue.h"
#include "installer/layout.h"
#include "installer/logon.h"
#include "installer/settings.h"

namespace installer {

// Holds everything one run of the installer keeps. INSTTR's main makes it and
// hands it to the steps, and each step takes the parts it uses.
struct Installer {
  InstallSettings settings;
  Dialogue dialogue;
  LogonAnswers answers;
  // The buffer that the files are copied through.
  std::vector<char> transfer_buffer = std::vector<char>(kTransferBufferSize);
};

// Exit code of an option run whose step results do not fit 8 bits.
constexpr int kOptionSumCap = 255;

// Returns the exit code of an option run from the sum of its step results: the
// sum itself, or 255 when the sum is larger (its low 8 bits could read as
// success).
int option_exit_code(unsigned long sum);

// True when the drive has room for the installation; otherwise prints how
// little there is, waits for one reply line and returns false.
bool accept_free_space_or_exit(Dialogue& dialogue, char drive, std::uint32_t free);

// Asks for the directory to install in, sets the settings' install_dir
// and path_sep and returns the confirmation letter, y or n.
char ask_install_dir_or_exit(Dialogue& dialogue, InstallSettings& settings);

// Runs the steps named by the option arguments in order and returns the exit
// code.
int run_options_or_exit(Installer& installer, int argc, const char* const* argv);

// Runs the whole installation after the opening dialogue. It ends by handing
// the process to the communications program, or returns the exit code when that
// cannot be done.
int full_run_or_exit(Installer& installer);

// Runs the installer as a program: the usage, the opening dialogue, then the
// option run or the full run. Returns the exit code when it returns at all.
int run_installer_or_exit(Installer& installer, int argc, const char* const* argv);

}  // namespace installer

#endif
