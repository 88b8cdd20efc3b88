// Host programs for the tests and the tools that drive host commands: run
// with their output gathered, or started and left running. A library of
// its own (corvane_platform_host): the kit's programs do not link it.
#ifndef CORVANE_PLATFORM_HOST_PROCESS_H
#define CORVANE_PLATFORM_HOST_PROCESS_H

#include <string>
#include <vector>

namespace dos {

// Runs a host program (a host path, not a DOS one) with arguments, an
// environment and standard input text, collecting its standard output and
// standard error. For tests and tools that drive host commands. Returns 0
// with the exit code (128 + signal for a signal), or -1 with errno.
struct HostRun {
  int exit_code = -1;
  std::string out;
  std::string err;
};
int run_host_program(const std::string& path, const std::vector<std::string>& args,
                     const std::vector<std::string>& env, const std::string& input,
                     HostRun* result);

// Runs a host program on a pseudo-terminal (its standard input, output and
// error), as a user at a terminal runs it: once the terminal shows `ready`,
// `keys` are typed (all at once). `result->out` gets everything the
// terminal showed; the run is ended (SIGKILL) when it has not finished
// after `limit_ms`. 0, or -1 with errno when it cannot be started.
int run_in_terminal(const std::string& path, const std::vector<std::string>& args,
                    const std::vector<std::string>& env, const std::string& ready,
                    const std::string& keys, HostRun* result, int limit_ms = 20000);

// A host program started without waiting for it, so that a test can run
// two at once, watch one while it runs, or kill it. Its standard output
// and standard error go to a host file, standard input reads nothing. A
// child still running when its HostChild goes is killed and waited for.
class HostChild {
 public:
  HostChild() = default;
  HostChild(const HostChild&) = delete;
  HostChild& operator=(const HostChild&) = delete;
  ~HostChild();

  // Starts the program (host path) with arguments and exactly the given
  // environment; `output_path` (a host path) is created or emptied for
  // its output. 0, or -1 with errno when it cannot be started.
  int start(const std::string& path, const std::vector<std::string>& args,
            const std::vector<std::string>& env, const std::string& output_path);
  bool running() const { return pid_ > 0; }
  // Sends a signal. 0, or -1 (errno) when none runs.
  int kill(int signal_number);
  // Waits for the end: 0 with the exit code (128 + signal number for a
  // signal), or -1 with errno when none runs.
  int wait(int* exit_code);

 private:
  int pid_ = -1;
};

}  // namespace dos

#endif
