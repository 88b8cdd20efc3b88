// TRMAIL indexes a mail capture, plainly or for the mail topic.
#include "mailtool/trmail.h"
#include "shared/program_help.h"
#include "shared/tool_frame.h"

namespace {

constexpr shared::ProgramHelp kHelp = {
    "trmail",
    "Usage: trmail [-]FILE\n"
    "       trmail -h | --help | --version\n"
    "\n"
    "Indexes the mail capture FILE, a DOS path, into its index (extension QVX)\n"
    "beside it. With '-' or '/' before FILE (full mode) every message is\n"
    "assigned to the mail topic yourmail/mail, so that TRUPDATE, given a second\n"
    "argument, files the mail; without, it writes a plain index.\n"
    "\n"
    "-h alone asks for this text: a capture named H is given as -H or -.\\H\n"
    "(names are looked up without regard to case).\n"
    "\n"
    "A failure is one status line on standard output,\n"
    "TRSYSERROR,<program>,<code>,<second>; the exit code is 0, or 55 when TRDIR\n"
    "is not set. See trmail(1) and corvane(7).\n",
};

}  // namespace

// The order matters: help is answered before the frame starts, and the run needs a started frame.
// The run's status is handed on whole, so a missing argument ends as code 31 with second number
// -1. As the exit code is 0 even then, a caller has to read the status line to learn of a failure.
int main(int argc, char** argv) {
  shared::handle_help_or_exit(kHelp, argc, argv);
  shared::start_frame(argv[0]);
  shared::ToolStatus status = mailtool::run_trmail_or_exit(argc, argv);
  shared::end_with_status(status.code, status.second);
}
