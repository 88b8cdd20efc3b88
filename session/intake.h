// Bringing captures into TRNEW: the command line of a session, the checks
// made before anything is touched, and the copy of each capture under the
// name the kit expects.
#ifndef CORVANE_SESSION_INTAKE_H
#define CORVANE_SESSION_INTAKE_H

#include <string>
#include <vector>

#include "session/capture_kind.h"

namespace session {

// One capture to bring in: a host file and its kind. `kind_given` tells a
// kind named on the command line (-n, -m, -s) from one still to recognise.
struct CaptureRequest {
  std::string host_path;
  CaptureKind kind = CaptureKind::session_log;
  bool kind_given = false;
};

// What the command line asks for.
struct SessionRequest {
  std::vector<CaptureRequest> captures;
  bool help = false;
};

// The usage text of tarvo.
extern const char kSessionUsage[];

// Reads the arguments after the program name: "-n FILE", "-m FILE",
// "-s FILE", bare FILEs, "-h" or "--help", and "--" before FILEs that begin
// with '-'. Returns 0, or -1 with a message in *error for an unknown option
// or an option without its FILE.
int parse_session_args(const std::vector<std::string>& args, SessionRequest* request,
                       std::string* error);

// Checks every capture before anything is touched: each file can be read
// (and a bare one is recognised by its content, which sets its kind); no
// kind comes twice; no capture of that kind already waits in `new_dir`
// (the DOS path of TRNEW). Returns 0, or -1 with a message in *error.
int check_captures(const std::string& new_dir, std::vector<CaptureRequest>* captures,
                   std::string* error);

// Copies a host file into a DOS path in large binary blocks. Line ends
// become CR LF (a lone LF gets its CR; CR LF stays as it is), as the tools
// expect of every capture; with `drop_leading_empty_lines` the empty lines
// before the first text are left out (TRMAIL needs the sender line first).
// A copy that fails is removed. Returns 0, or -1 with errno.
int copy_capture(const char* host_source, const char* dos_target, bool drop_leading_empty_lines);

// Copies each checked capture into `new_dir` under its kind's name and says
// so on standard output. When one copy fails, the copies made before it are
// removed again and -1 comes back with a message in *error; otherwise 0.
int bring_in_captures(const std::string& new_dir, const std::vector<CaptureRequest>& captures,
                      std::string* error);

// The DOS path of a file in a directory ("C:\CORVANE" + "TRNEW").
std::string dos_join(const std::string& dir, const std::string& name);

}  // namespace session

#endif
