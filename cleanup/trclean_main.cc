// TRCLEAN ends a processing cycle: it archives the captures and removes the
// work files.
#include "cleanup/cleanup.h"
#include "shared/home_lock.h"
#include "shared/program_help.h"
#include "shared/tool_frame.h"

namespace {

constexpr shared::ProgramHelp kHelp = {
    "trclean",
    "Usage: trclean\n"
    "       trclean -h | --help | --version\n"
    "\n"
    "Ends a processing cycle: moves the captures (*.TXT and every file whose\n"
    "extension ends in $) from %TRDIR%\\TRNEW to %TRDIR%\\TROLD, keeps\n"
    "SESSION.QVF as TROLD\\RECOVER.TXT and deletes the work files (QVX, QVT,\n"
    "QVU, QVF) in TRNEW. Other arguments are ignored.\n"
    "\n"
    "A capture it cannot move to TROLD stays in TRNEW, named in an ERROR line\n"
    "(the reason on standard error), and the run ends with the status line\n"
    "TRSYSERROR,<program>,41,<errno>; while a cycle of tarvo is unfinished it\n"
    "refuses (status 127). The exit code is 0, or 55 when TRDIR is not set.\n"
    "See trclean(1) and corvane(7).\n",
};

}  // namespace

int main(int argc, char** argv) {
  shared::handle_help_or_exit(kHelp, argc, argv);
  shared::start_frame(argv[0]);
  const char* home = shared::locate_home();
  // TRCLEAN does not run while another run works in the home directory.
  shared::HomeLock lock(home);
  shared::ToolStatus status = shared::refuse_during_unfinished_cycle(home);
  if (!status.failed()) status = cleanup::clean_up(home);
  shared::end_with_status(status.code, status.second);
}
