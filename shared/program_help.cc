/*
 * Scans a command line for the arguments that programs answer alike, then either returns to the
 * caller or ends the process. The scan only classifies, so it can be called without exiting;
 * handle_help_or_exit acts on its answer. The refusal text is built in two layers, the
 * unknown-option wording being passed to the general form.
 */
#include "shared/program_help.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace shared {

namespace {

// Matches exactly two characters: with "nms", "-n" takes a value but "-nX" does not. The test of
// arg[1] matters because strchr also finds the list's terminating null.
bool takes_value(const ProgramHelp& program, const char* arg) {
  return arg[0] == '-' && arg[1] != '\0' && arg[2] == '\0' &&
         std::strchr(program.options_with_value, arg[1]) != nullptr;
}

// The added blank forces a match up to the option's end, so "--off" is not found in "--offline ".
bool is_own_long_option(const ProgramHelp& program, const char* arg) {
  std::string wanted = std::string(arg) + " ";
  return std::strstr(program.own_long_options, wanted.c_str()) != nullptr;
}

}  // namespace

HelpAsk read_help_ask(const ProgramHelp& program, int argc, const char* const* argv,
                      std::string* refused) {
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (std::strcmp(arg, "-h") == 0 || std::strcmp(arg, "--help") == 0) return HelpAsk::kHelp;
    if (std::strcmp(arg, "--version") == 0) return HelpAsk::kVersion;
    // Comes before the general "--" test, which would refuse a lone "--".
    if (std::strcmp(arg, "--") == 0 && program.dashes_end_options) break;
    if (std::strncmp(arg, "--", 2) == 0 && !is_own_long_option(program, arg)) {
      *refused = arg;
      return HelpAsk::kRefused;
    }
    // Steps over the value, so "-n --version" asks for nothing; after a last "-n" the loop simply
    // ends.
    if (takes_value(program, arg)) ++i;
  }
  return HelpAsk::kNone;
}

const char* build_version() { return CORVANE_VERSION; }

std::string version_line(const char* name) {
  return std::string(name) + " (Corvane for Linux) " + build_version() + "\n";
}

std::string usage_refusal(const char* program, const std::string& what, const char* usage) {
  return std::string(program) + ": " + what + "\n\n" + usage;
}

std::string unknown_option(const char* program, const std::string& option, const char* usage) {
  return usage_refusal(program, "unknown option " + option, usage);
}

void handle_help_or_exit(const ProgramHelp& program, int argc, const char* const* argv) {
  std::string refused;
  switch (read_help_ask(program, argc, argv, &refused)) {
    case HelpAsk::kNone:
      return;
    case HelpAsk::kHelp:
      std::fputs(program.usage, stdout);
      std::exit(0);
    case HelpAsk::kVersion:
      std::fputs(version_line(program.name).c_str(), stdout);
      std::exit(0);
    case HelpAsk::kRefused:
      // Pushes out earlier output first, so that it precedes the refusal where both streams share
      // a destination.
      std::fflush(stdout);
      std::fputs(unknown_option(program.name, refused, program.usage).c_str(), stderr);
      std::exit(program.refused_exit);
  }
}

}  // namespace shared
