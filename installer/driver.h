// INSTTR's command line, opening dialogue, option runs and full run.
#ifndef CORVANE_INSTALLER_DRIVER_H
#define CORVANE_INSTALLER_DRIVER_H

#include <cstdint>

namespace insttr {

// Exit code of an option run whose step results do not fit 8 bits.
constexpr int kOptionSumCap = 255;

// The exit code of an option run from the sum of its step results: the
// sum itself, or 255 when it is larger (its low 8 bits could read as
// success).
int option_exit_code(unsigned long sum);

// True when the drive has room for the installation; otherwise prints how
// little there is, waits for one reply line and returns false.
bool accept_free_space(char drive, std::uint32_t free);

// Asks for the directory to install in, sets install_dir and path_sep and
// returns the confirmation letter, y or n.
char ask_install_dir();

// Runs the steps named by the option arguments in order; returns the exit
// code.
int run_options(int argc, const char* const* argv);

// The whole installation after the opening dialogue; ends by handing the
// process to the communications program, or with exit code 1.
[[noreturn]] void full_run();

// The installer as a program: usage, the opening dialogue, then the option
// run or the full run. Returns the exit code when it returns at all.
int run_installer(int argc, const char* const* argv);

}  // namespace insttr

#endif
