// Reads and writes SETUPTR's own settings file, TRSUPP\SETUPTR.CFG under the
// home directory, which holds text lines of the form KEY=value.
#ifndef CORVANE_SETUPTR_SETUP_SETTINGS_H
#define CORVANE_SETUPTR_SETUP_SETTINGS_H

#include <cstddef>
#include <string>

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

// How Tarvo reaches VEQ.
enum class Line { kTymnet, kDirect };

// What SETUPTR keeps: the three parameters of its form.
struct Settings {
  std::string veq_name;
  std::string phone;  // the number dialled: the Tymnet node's, or VEQ's own
  Line line = Line::kTymnet;
};

// line_value and line_of_value convert between a line and the value a LINE=
// line holds for it; an unknown value reads as Tymnet.
const char* line_value(Line line);
Line line_of_value(const std::string& value);

// Returns the name after "VEQ_NAME:" in the first argument that begins with it,
// or null when no argument does (argv[0] is skipped).
const char* veq_name_argument(int argc, const char* const* argv);

// Composes the settings file's name under the home directory into `out`
// (kSettingsNameMax + 1 bytes). Returns false when it does not fit.
bool settings_file_name(const char* home, char* out);

// Reads the settings file (a DOS path) into *settings: the keys it names
// replace what *settings holds, and other lines are passed over. Returns 0, or
// -1 with errno when it cannot be read (nothing is changed then).
int read_settings(const char* file_name, Settings* settings);

// Reads the number and line of a logon script that INSTTR made (a DOS path):
// the number after its DIAL, and Tymnet when it waits for Tymnet's "please log
// in:". It fills only what it finds.
void read_logon_script(const char* script_name, Settings* settings);

// Writes the settings file with every setting. Returns 0, or -1 with errno.
int store_settings(const char* file_name, const Settings& settings);

// Runs SETUPTR as a program. It starts from the settings as the file held them,
// as the logon script told them and with the name given as "VEQ_NAME:<name>"
// (an empty one keeps the file's), and reads the servers of the user's
// configuration file. Over a terminal it shows them on the form to change, and
// stores the servers too when the user saves; otherwise it stores the settings
// as they are and leaves the servers alone. Returns the exit code.
int run_setup(int argc, const char* const* argv);

}  // namespace setuptr

#endif
