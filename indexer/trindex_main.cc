// TRINDEX indexes a capture (direct mode) or the topic files of JOINED.TXT.
#include "indexer/trindex.h"
#include "shared/home_lock.h"
#include "shared/program_help.h"
#include "shared/tool_frame.h"

namespace {

constexpr shared::ProgramHelp kHelp = {
    "trindex",
    "Usage: trindex -FILE\n"
    "       trindex [SELECTION [MISSING [REPEATS]]]\n"
    "       trindex -h | --help | --version\n"
    "\n"
    "Direct mode (-FILE or /FILE): indexes the message file FILE, a DOS path,\n"
    "into its index (extension QVX) beside it, each message with the path of\n"
    "its topic file. Further arguments are ignored.\n"
    "\n"
    "List mode: indexes every topic file that %TRDIR%\\JOINED.TXT lists, or only\n"
    "those whose line holds a line of the file SELECTION. With MISSING, it also\n"
    "reports missing and repeated messages, appends the missing ones to\n"
    "MISSING and rewrites each topic file in number order. With REPEATS, the\n"
    "lines that name the repeats a rewrite drops are appended to REPEATS, on\n"
    "the disk before the rewrite takes its file's place.\n"
    "\n"
    "-h alone asks for this text: a message file named H is given as -H or\n"
    "-.\\H (names are looked up without regard to case).\n"
    "\n"
    "A failure is one status line on standard output,\n"
    "TRSYSERROR,<program>,<code>,<second>; the exit code is 0, or 55 when TRDIR\n"
    "is not set. See trindex(1) and corvane(7).\n",
};

}  // namespace

int main(int argc, char** argv) {
  shared::handle_help_or_exit(kHelp, argc, argv);
  shared::start_frame(argv[0]);
  // This is list mode's run lock, held until the status line is out.
  shared::HomeLock lock;
  shared::ToolStatus status = indexer::run_trindex_or_exit(argc, argv, &lock);
  shared::end_with_status(status.code, status.second);
}
