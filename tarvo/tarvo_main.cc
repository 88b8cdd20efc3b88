// TARVO is the communications program of Corvane. It connects to the news and
// mail servers the configuration names, captures what is new into TRNEW and
// runs the processing cycle over it; or it brings in captures that the user
// already has; or it reads what was filed (-r).
#include <string>
#include <vector>

#include "reader/reader.h"
#include "session/connected_session.h"
#include "session/intake.h"
#include "session/session.h"
#include "shared/program_help.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  // The reading mode reads what the sessions filed; it runs no session and
  // answers its own options (tarvo -r --help).
  if (!args.empty() && args[0] == "-r") return reader::run_reader({args.begin() + 1, args.end()});
  const shared::ProgramHelp help = {
      "tarvo", session::kSessionUsage,   true,
      "nms",   session::kSessionRefused, "--offline --groups --join --leave --all "};
  shared::handle_help_or_exit(help, argc, argv);
  if (session::is_group_command(args)) return session::run_group_command(args);
  return session::run_session(args);
}
