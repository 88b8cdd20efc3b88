// TRUPDATE files the messages of an indexed capture into their topic files.
//   TRUPDATE capture [subject-mode]
#include "shared/program_help.h"
#include "shared/tool_frame.h"
#include "updater/topic_updater.h"

namespace {

constexpr shared::ProgramHelp kHelp = {
    "trupdate",
    "Usage: trupdate CAPTURE [MAIL]\n"
    "       trupdate -h | --help | --version\n"
    "\n"
    "Files each message of CAPTURE, a DOS path indexed by TRINDEX or TRMAIL\n"
    "(its index has the extension QVX), into the text file of its conference\n"
    "topic under %TRDIR%, keeps JOINED.TXT and appends a line per message to\n"
    "NEW_MESS.LOG. Any second argument, whatever it holds, files mail (a\n"
    "header ends at its Subject: line).\n"
    "\n"
    "A failure is one status line on standard output,\n"
    "TRSYSERROR,<program>,<code>,<second>; the exit code is 0, or 55 when TRDIR\n"
    "is not set. See trupdate(1) and corvane(7).\n",
};

}  // namespace

int main(int argc, char** argv) {
  shared::handle_help_or_exit(kHelp, argc, argv);
  shared::start_frame(argv[0]);
  updater::Updater trupdate;
  shared::ToolStatus status = trupdate.run_or_exit(argc, argv);
  shared::end_with_status(status.code, status.second);
}
