// SETUPTR's own settings file, TRSUPP\SETUPTR.CFG under the home
// directory: text lines of the form KEY=value.
#ifndef CORVANE_SETUPTR_SETUP_SETTINGS_H
#define CORVANE_SETUPTR_SETUP_SETTINGS_H

#include <cstddef>

namespace setuptr {

// Exit codes of SETUPTR.
constexpr int kExitStored = 0;
constexpr int kExitNoName = 1;
constexpr int kExitNotWritten = 2;
constexpr int kExitNoHome = 55;

constexpr char kNamePrefix[] = "VEQ_NAME:";

// The usage text of setuptr.
extern const char kSetupUsage[];
// Longest settings file name SETUPTR composes.
constexpr std::size_t kSettingsNameMax = 79;

// The name after "VEQ_NAME:" in the first argument that begins with it,
// or null when no argument does (argv[0] is skipped).
const char* veq_name_argument(int argc, const char* const* argv);

// Composes the settings file's name under the home directory into `out`
// (kSettingsNameMax + 1 bytes). False when it does not fit.
bool settings_file_name(const char* home, char* out);

// Writes the settings file with the VEQ name. 0, or -1 with errno.
int store_veq_name(const char* file_name, const char* veq_name);

// SETUPTR as a program: stores the name given as "VEQ_NAME:<name>" and
// says what it stored. Returns the exit code.
int run_setup(int argc, const char* const* argv);

}  // namespace setuptr

#endif
