// Answers -h, --help and --version the same way in every program of the kit,
// before the program starts its frame or touches anything; any other argument
// that begins with "--" is refused there too. Arguments with one '-' are left
// to the program, because they keep their own meaning (TRINDEX's -FILE,
// INSTTR's option letters).
#ifndef CORVANE_SHARED_PROGRAM_HELP_H
#define CORVANE_SHARED_PROGRAM_HELP_H

#include <string>

namespace shared {

// This is the exit code of a refused "--" argument (sysexits' EX_USAGE); it is
// none of the kit's designed exit codes.
constexpr int kUsageExit = 64;

// Describes what a program answers for.
struct ProgramHelp {
  const char* name;   // lower-case program name, as in the version line
  const char* usage;  // the usage text, ending in a line feed
  // A lone "--" ends the options, and what follows is left alone (TARVO's
  // FILEs).
  bool dashes_end_options = false;
  // These are the letters of one-letter options whose value is the next
  // argument ("nms" for TARVO's -n FILE); that value is left alone.
  const char* options_with_value = "";
  int refused_exit = kUsageExit;
  // These are the two-dash options that the program answers itself, each
  // followed by a blank ("--offline --join "); they are not refused here.
  const char* own_long_options = "";
};

enum class HelpAsk { kNone, kHelp, kVersion, kRefused };

// Says what the arguments after argv[0] ask for: the first -h, --help,
// --version or other "--" argument decides. Sets *refused to a refused
// argument.
HelpAsk read_help_ask(const ProgramHelp& program, int argc, const char* const* argv,
                      std::string* refused);

// Returns the version line, "NAME (Corvane for Linux) VERSION\n", with the
// version of the build.
std::string version_line(const char* name);

// Returns the version of the build ("1.03").
const char* build_version();

// Says a refused command line on standard error as every program of the kit
// says it: "PROGRAM: WHAT", an empty line, then the usage.
std::string usage_refusal(const char* program, const std::string& what, const char* usage);

// Refuses an unknown option: "PROGRAM: unknown option OPTION", an empty line,
// then the usage.
std::string unknown_option(const char* program, const std::string& option, const char* usage);

// Answers -h, --help and --version on standard output and ends the program
// with exit code 0; refuses another "--" argument with the usage on
// standard error and program.refused_exit. Returns when the arguments ask
// for none of these.
void handle_help_or_exit(const ProgramHelp& program, int argc, const char* const* argv);

}  // namespace shared

#endif
