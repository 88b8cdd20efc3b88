// Runs TARVO's offline session: it brings captures into TRNEW, runs the processing cycle over them,
// and reports what it filed.
#ifndef CORVANE_SESSION_SESSION_H
#define CORVANE_SESSION_SESSION_H

#include <string>
#include <vector>

#include "shared/tool_frame.h"

namespace session {

// These are the exit codes of a session.
constexpr int kSessionDone = 0;
constexpr int kSessionRefused = 1;       // usage, checks or bringing in failed; nothing processed
constexpr int kSessionCycleStopped = 2;  // a tool stopped the cycle; files left in place
constexpr int kSessionInterrupted = 3;   // a break key stopped it between two tools; likewise
constexpr int kSessionServerFailed = 4;  // a server failed or refused; what came was filed
constexpr int kSessionNoHome =
    shared::kMissingHomeExit;  // TRDIR missing or too long, as for the tools

// Runs a session with the arguments after the program name, the home
// directory from TRDIR and this process's environment for the tools.
// Refusals go to standard error, the cycle and its report to standard
// output. Returns one of the exit codes above.
int run_session(const std::vector<std::string>& args);

}  // namespace session

#endif
