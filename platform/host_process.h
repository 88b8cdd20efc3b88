// Runs host programs for the tests and for the tools that drive host commands,
// either with their output gathered or started and left running. This is a
// library of its own (corvane_platform_host): the kit's programs do not link
// it.
#ifndef CORVANE_PLATFORM_HOST_PROCESS_H
#define CORVANE_PLATFORM_HOST_PROCESS_H

#include <string>
#include <vector>

namespace platform {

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
// `keys` are typed (all at once). `result->out` gets everything the terminal
// showed; the run is ended (SIGKILL) when it has not finished after `limit_ms`.
// Returns 0, or -1 with errno when it cannot be started.
int run_in_terminal(const std::string& path, const std::vector<std::string>& args,
                    const std::vector<std::string>& env, const std::string& ready,
                    const std::string& keys, HostRun* result, int limit_ms = 20000);

// Starts a host program without waiting for it, so that a test can run two at
// once, watch one while it runs, or kill it. Its standard output and standard
// error go to a host file, and its standard input reads nothing. A child still
// running when its HostChild goes is killed and waited for.
class HostChild {
 public:
  HostChild() = default;
  HostChild(const HostChild&) = delete;
  HostChild& operator=(const HostChild&) = delete;
  ~HostChild();

  // Starts the program (host path) with arguments and exactly the given
  // environment; `output_path` (a host path) is created or emptied for its
  // output. Returns 0, or -1 with errno when it cannot be started.
  int start(const std::string& path, const std::vector<std::string>& args,
            const std::vector<std::string>& env, const std::string& output_path);
  bool running() const { return pid_ > 0; }
  // Sends a signal. Returns 0, or -1 (errno) when none runs.
  int kill(int signal_number);
  // Waits for the end. Returns 0 with the exit code (128 + the signal number
  // for a signal), or -1 with errno when none runs.
  int wait(int* exit_code);

 private:
  int pid_ = -1;
};

// Runs a host program on a pseudo-terminal of its own, as a user runs it in a
// terminal window: the terminal is its controlling terminal and its standard
// input, output and error. The test types keys into it, reads back what it
// wrote to the screen, changes the window's size, and kills it. A child still
// running when its PtyChild goes is killed and waited for.
class PtyChild {
 public:
  PtyChild() = default;
  PtyChild(const PtyChild&) = delete;
  PtyChild& operator=(const PtyChild&) = delete;
  ~PtyChild();

  // Starts the program (host path) with arguments and exactly the given
  // environment on a new terminal of `rows` by `columns`. Returns 0, or -1 with
  // errno.
  int start(const std::string& path, const std::vector<std::string>& args,
            const std::vector<std::string>& env, int rows, int columns);
  bool running() const { return pid_ > 0; }

  // Types bytes, as keys. Returns 0, or -1 with errno.
  int send(const std::string& keys);
  // Appends what the program wrote, waiting up to `timeout_ms` for the first
  // bytes. Returns the number of bytes, 0 when none came in time, and -1 once
  // the program has closed the terminal (it ended).
  int read(std::string* out, int timeout_ms);
  // Gives the window a new size, as a terminal emulator does: the terminal's
  // size is set and the program gets SIGWINCH. Returns 0 or -1.
  int resize(int rows, int columns);
  // Returns true when the terminal is back in its ordinary mode, with lines
  // edited and echoed (as a program that put it in raw mode must leave it).
  bool terminal_is_cooked() const;

  int kill(int signal_number);
  // Waits for the end. Returns 0 with the exit code (128 + the signal number
  // for a signal), or -1 with errno when none runs.
  int wait(int* exit_code);

 private:
  int pid_ = -1;
  int master_ = -1;
};

}  // namespace platform

#endif
