// TRCLEAN: ends a processing cycle; archives the captures and removes the
// work files.
#include "cleanup/cleanup.h"
#include "shared/home_lock.h"
#include "shared/program_help.h"
#include "shared/tool_frame.h"

namespace {

constexpr help::ProgramHelp kHelp = {
    "trclean",
    "Usage: trclean\n"
    "       trclean -h | --help | --version\n"
    "\n"
    "Ends a processing cycle: moves the captures (*.TXT and every file whose\n"
    "extension ends in $) from %TRDIR%\\TRNEW to %TRDIR%\\TROLD, keeps\n"
    "SESSION.QVF as TROLD\\RECOVER.TXT and deletes the work files (QVX, QVT,\n"
    "QVU, QVF) in TRNEW. Other arguments are ignored.\n"
    "\n"
    "It prints no status line; exit code 0, or 55 when TRDIR is not set.\n"
    "See trclean(1) and corvane(7).\n",
};

}  // namespace

int main(int argc, char** argv) {
  help::handle_help_or_exit(kHelp, argc, argv);
  frame::start_frame(nullptr);
  const char* home = frame::locate_home();
  // Not while another run works in the home directory.
  frame::HomeLock lock(home);
  cleanup::clean_up(home);
  // TRCLEAN prints no status line: it ends as every tool ends, with 0.
  frame::fatal_exit(0, 0);
}
