/*
 * Checks the classification of command lines and the version line. A table pairs argument lists
 * with the expected answer and refused text, and a helper turns each list into the argc and argv
 * that the scan reads. Nothing here calls the function that exits, so the cases all run in one
 * process.
 */
#include "shared/program_help.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using shared::HelpAsk;

// Puts a program name in front because the scan starts at argv[1]. The list is taken by value, so
// the insertion leaves the table's row unchanged.
HelpAsk ask(const shared::ProgramHelp& program, std::vector<const char*> args,
            std::string* refused) {
  args.insert(args.begin(), "PROGRAM");
  return shared::read_help_ask(program, static_cast<int>(args.size()), args.data(), refused);
}

TEST(ProgramHelpTest, TheFirstHelpVersionOrDoubleDashArgumentDecides) {
  // This one keeps the defaults, so a lone "--" is refused; the next one lets "--" end the options
  // and gives -n, -m and -s a value.
  const shared::ProgramHelp tool = {"trindex", "Usage: trindex\n"};
  const shared::ProgramHelp session = {"tarvo", "Usage: tarvo\n", true, "nms"};
  struct Case {
    const shared::ProgramHelp* program;
    std::vector<const char*> args;
    HelpAsk expected;
    const char* refused;
  };
  const Case cases[] = {
      {&tool, {}, HelpAsk::kNone, ""},
      {&tool, {"-NEWMESS.QVF"}, HelpAsk::kNone, ""},
      {&tool, {"-H"}, HelpAsk::kNone, ""},  // a file named H
      {&tool, {"/h"}, HelpAsk::kNone, ""},
      {&tool, {"-help"}, HelpAsk::kNone, ""},  // a file named HELP
      {&tool, {"-h"}, HelpAsk::kHelp, ""},
      {&tool, {"-NEWMESS.QVF", "--help"}, HelpAsk::kHelp, ""},
      {&tool, {"--version", "--help"}, HelpAsk::kVersion, ""},
      {&tool, {"--NEWMESS.QVF"}, HelpAsk::kRefused, "--NEWMESS.QVF"},
      {&tool, {"--"}, HelpAsk::kRefused, "--"},
      {&tool, {"--hel", "-h"}, HelpAsk::kRefused, "--hel"},
      {&tool, {"x--y"}, HelpAsk::kNone, ""},
      // Where "--" ends the options, what follows is a FILE.
      {&session, {"--", "--help"}, HelpAsk::kNone, ""},
      {&session, {"--", "-h"}, HelpAsk::kNone, ""},
      {&session, {"-n", "--version"}, HelpAsk::kNone, ""},
      {&session, {"-n", "x", "--version"}, HelpAsk::kVersion, ""},
      {&session, {"-x", "--version"}, HelpAsk::kVersion, ""},
      {&session, {"-s", "-h", "--bogus"}, HelpAsk::kRefused, "--bogus"},
  };
  // A fresh string per case shows that only a refusal fills it; the arguments are joined into the
  // failure message to identify the row.
  for (const Case& c : cases) {
    std::string refused;
    std::string shown;
    for (const char* a : c.args) shown += std::string(" ") + a;
    EXPECT_EQ(ask(*c.program, c.args, &refused), c.expected) << c.program->name << shown;
    EXPECT_EQ(refused, c.refused) << shown;
  }
}

TEST(ProgramHelpTest, TheVersionLineCarriesTheBuildsVersion) {
  EXPECT_EQ(shared::version_line("trclean"),
            std::string("trclean (Corvane for Linux) ") + CORVANE_VERSION + "\n");
  EXPECT_STRNE(shared::build_version(), "");
}

}  // namespace
