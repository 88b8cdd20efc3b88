/*
 * Checks the argument scan and the version line without ending the test process: the cases call
 * read_help_ask directly, never handle_help_or_exit. One table runs against two programs, a plain
 * one with the default settings and one where "--" ends the options and three letters take values.
 */
#include "shared/program_help.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using help::HelpAsk;

HelpAsk ask(const help::ProgramHelp& program, std::vector<const char*> args, std::string* refused) {
  // The scan starts at argv[1], so a program name has to fill the first place.
  args.insert(args.begin(), "PROGRAM");
  return help::read_help_ask(program, static_cast<int>(args.size()), args.data(), refused);
}

TEST(ProgramHelpTest, TheFirstHelpVersionOrDoubleDashArgumentDecides) {
  const help::ProgramHelp tool = {"trindex", "Usage: trindex\n"};
  const help::ProgramHelp session = {"tarvo", "Usage: tarvo\n", true, "nms"};
  struct Case {
    const help::ProgramHelp* program;
    std::vector<const char*> args;
    HelpAsk expected;
    const char* refused;
  };
  // In the last case s takes a value, so "-h" is skipped and "--bogus" decides; x is not in "nms",
  // so after "-x" the "--version" still counts.
  const Case cases[] = {
      {&tool, {}, HelpAsk::none, ""},
      {&tool, {"-NEWMESS.QVF"}, HelpAsk::none, ""},
      {&tool, {"-H"}, HelpAsk::none, ""},  // a file named H
      {&tool, {"/h"}, HelpAsk::none, ""},
      {&tool, {"-help"}, HelpAsk::none, ""},  // a file named HELP
      {&tool, {"-h"}, HelpAsk::help, ""},
      {&tool, {"-NEWMESS.QVF", "--help"}, HelpAsk::help, ""},
      {&tool, {"--version", "--help"}, HelpAsk::version, ""},
      {&tool, {"--NEWMESS.QVF"}, HelpAsk::refused, "--NEWMESS.QVF"},
      {&tool, {"--"}, HelpAsk::refused, "--"},
      {&tool, {"--hel", "-h"}, HelpAsk::refused, "--hel"},
      {&tool, {"x--y"}, HelpAsk::none, ""},
      // Where "--" ends the options, what follows is a FILE.
      {&session, {"--", "--help"}, HelpAsk::none, ""},
      {&session, {"--", "-h"}, HelpAsk::none, ""},
      {&session, {"-n", "--version"}, HelpAsk::none, ""},
      {&session, {"-n", "x", "--version"}, HelpAsk::version, ""},
      {&session, {"-x", "--version"}, HelpAsk::version, ""},
      {&session, {"-s", "-h", "--bogus"}, HelpAsk::refused, "--bogus"},
  };
  for (const Case& c : cases) {
    // Fresh for each case, so an empty string afterwards shows that nothing was refused.
    std::string refused;
    std::string shown;
    for (const char* a : c.args) shown += std::string(" ") + a;
    EXPECT_EQ(ask(*c.program, c.args, &refused), c.expected) << c.program->name << shown;
    EXPECT_EQ(refused, c.refused) << shown;
  }
}

TEST(ProgramHelpTest, TheVersionLineCarriesTheBuildsVersion) {
  EXPECT_EQ(help::version_line("trclean"),
            std::string("trclean (Corvane for Linux) ") + CORVANE_VERSION + "\n");
  // The line above would also hold with an empty version on both sides.
  EXPECT_STRNE(help::build_version(), "");
}

}  // namespace
