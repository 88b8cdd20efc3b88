// SETUPTR: keeps the user's VEQ name in Corvane's settings.
#include "setuptr/setup_settings.h"
#include "shared/program_help.h"

int main(int argc, char** argv) {
  const shared::ProgramHelp help = {"setuptr", setuptr::kSetupUsage};
  shared::handle_help_or_exit(help, argc, argv);
  return setuptr::run_setup(argc, argv);
}
