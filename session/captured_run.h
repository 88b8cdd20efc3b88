// The session's tests add this to the one test home: they run a session in
// this process and capture what it prints.
#ifndef CORVANE_SESSION_CAPTURED_RUN_H
#define CORVANE_SESSION_CAPTURED_RUN_H

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "session/session.h"

namespace session {

// Holds the exit code of a session run in this process and the texts it printed.
struct SessionRun {
  int exit_code = -1;
  std::string out;
  std::string err;
};

// Runs a session in this process, capturing what it prints.
inline SessionRun run_captured(const std::vector<std::string>& args) {
  SessionRun run;
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  run.exit_code = session::run_session(args);
  std::fflush(stdout);
  std::fflush(stderr);
  run.out = testing::internal::GetCapturedStdout();
  run.err = testing::internal::GetCapturedStderr();
  return run;
}

}  // namespace session

#endif
