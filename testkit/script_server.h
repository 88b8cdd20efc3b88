// Runs a throwaway server for the tests: a script of testkit/servers/ starts it
// from a folder of its own under the temporary folder. The script gets PATH, D
// (the folder) and the ports chosen; its output goes to a file beside the
// folder (a daemon that kept our pipes would keep the test waiting for their
// end) and says the server's pid in a line "<marker> <pid>". The news, mail and
// SMTP test servers are built on it.
//
//   testkit::ScriptServer server("dovecot");
//   ::testing::AssertionResult started = server.start(
//       "start-dovecot.sh", 2, [](const std::vector<int>& ports) {
//         return std::vector<std::string>{"IMAP=" + std::to_string(ports[0]), ...};
//       }, "dovecot pid");
#ifndef CORVANE_TESTKIT_SCRIPT_SERVER_H
#define CORVANE_TESTKIT_SCRIPT_SERVER_H

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace testkit {

// Every test server takes this logon.
inline constexpr const char* kServerUser = "tester";
inline constexpr const char* kServerPassword = "secret";

// The scripts, and the programs they run, get this PATH entry.
inline constexpr const char* kServerPath = "PATH=/usr/sbin:/usr/bin:/sbin:/bin";

// Returns whether a process is there and not a zombie, and gives its name and
// its parent as /proc/PID/stat gives them.
bool process_status(int pid, std::string* name = nullptr, int* parent = nullptr);

// Sends a signal ("TERM", "STOP", ...) to each process, through kill.
void send_signal(const std::vector<int>& pids, const std::string& signal_name);

// Runs a shell command with PATH and `env` and returns its exit code, or -1
// when the shell cannot be started (with *output, when given, saying so).
int run_shell(const std::string& command, const std::vector<std::string>& env = {},
              std::string* output = nullptr);

class ScriptServer {
 public:
  using Ports = std::vector<int>;
  using EnvForPorts = std::function<std::vector<std::string>(const Ports& ports)>;

  // The folder is named "corvane-<kind>-<random>"; nothing is made yet.
  explicit ScriptServer(const std::string& kind);
  ~ScriptServer();  // stop()
  ScriptServer(const ScriptServer&) = delete;
  ScriptServer& operator=(const ScriptServer&) = delete;

  const std::string& folder() const { return folder_; }
  // Returns the output of the script's last run.
  const std::string& said() const { return said_; }
  const Ports& ports() const { return ports_; }
  int pid() const { return pid_; }

  // Chooses `port_count` distinct ports of 127.0.0.1 below Linux's range
  // for outgoing connections (so that a client's own port never takes one
  // between the choice and the bind) and runs the script with the
  // environment `env` gives for them. A start that failed because a port
  // was taken meanwhile is tried again with others. It succeeds once the
  // script ends well and its output holds "<pid_marker> <pid>".
  ::testing::AssertionResult start(const std::string& script, std::size_t port_count,
                                   const EnvForPorts& env, const std::string& pid_marker);

  // Runs a script of testkit/servers/ once with PATH, D and `env`, and keeps
  // its output in said(). Returns its exit code, or -1 when it cannot be run.
  int run_script(const std::string& script, const std::vector<std::string>& env);

  // Stops the server (it sends a TERM to its pid and waits 10 s at most for it
  // to go) and removes the folder and the output file. Safe to call more
  // than once.
  void stop();

 private:
  std::string folder_;
  std::string said_;
  Ports ports_;
  int pid_ = 0;
};

}  // namespace testkit

#endif
