// TRFILTER makes filtered copies of the captures by the filter map.
#include "filter/trfilter.h"
#include "shared/program_help.h"
#include "shared/tool_frame.h"

namespace {

// Static storage keeps the map off main's stack, whatever its size; run_trfilter fills it.
format::FilterMap filter_map;

constexpr shared::ProgramHelp kHelp = {
    "trfilter",
    "Usage: trfilter\n"
    "       trfilter -h | --help | --version\n"
    "\n"
    "Makes a filtered copy (extension QVF) beside each capture that the filter\n"
    "map %TRDIR%\\TRTOOLS\\TRFILTER.TRD names: a session log keeps only the lines\n"
    "its pattern list matches, the other captures drop the lines theirs\n"
    "matches. Other arguments are ignored.\n"
    "\n"
    "A failure is one status line on standard output,\n"
    "TRSYSERROR,<program>,<code>,<second>; the exit code is 0 (TRDIR not set is\n"
    "status code 9). See trfilter(1) and corvane(7).\n",
};

}  // namespace

// Help is handled before the frame starts and before TRDIR is read, so it does not depend on a
// home being set. run_trfilter stops at the first rule that fails, so the status given here is
// that rule's.
int main(int argc, char** argv) {
  shared::handle_help_or_exit(kHelp, argc, argv);
  shared::start_frame(argv[0]);
  shared::ToolStatus status = filter::run_trfilter(&filter_map);
  shared::end_with_status(status.code, status.second);
}
