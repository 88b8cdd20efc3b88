/*
 * Starts and stops throwaway servers through shell scripts, with small helpers for processes and
 * signals. A ScriptServer names a folder; start() runs a script with random ports and takes the
 * server's pid from its output, and stop() ends that pid and deletes the folder and its log. A
 * caller that uses run_script() alone must end its server itself, since no pid is recorded.
 */
#include "testkit/script_server.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <sstream>
#include <thread>

#include "platform/host_process.h"
#include "testkit/testkit.h"

namespace fs = std::filesystem;

namespace testkit {

namespace {

constexpr char kShell[] = "/bin/sh";
constexpr int kStartTries = 20;
// The range stays below 32768, where Linux by default begins the ports it gives to outgoing
// connections.
constexpr int kFirstPort = 20000;
constexpr int kLastPort = 32000;
constexpr auto kStopWait = std::chrono::seconds(10);

std::string script_path(const std::string& script) {
  return std::string(CORVANE_SOURCE_DIR_TEXT) + "/testkit/servers/" + script;
}

}  // namespace

bool process_status(int pid, std::string* name, int* parent) {
  std::string stat = ScratchWorld::read("/proc/" + std::to_string(pid) + "/stat");
  std::size_t open = stat.find('(');
  // The name may itself hold ")", so the last one closes it: "7 (a) b) S 1" gives name "a) b",
  // state S and parent 1.
  std::size_t close = stat.rfind(')');
  if (open == std::string::npos || close == std::string::npos || close < open) return false;
  std::istringstream rest(stat.substr(close + 1));
  char state = 0;
  int ppid = 0;
  // A zombie counts as gone, or stop() would wait its full time for a process that has ended but
  // is not yet reaped.
  if (!(rest >> state >> ppid) || state == 'Z') return false;
  if (name != nullptr) *name = stat.substr(open + 1, close - open - 1);
  if (parent != nullptr) *parent = ppid;
  return true;
}

int run_shell(const std::string& command, const std::vector<std::string>& env,
              std::string* output) {
  std::vector<std::string> full_env = env;
  full_env.emplace_back(kServerPath);
  platform::HostRun run;
  if (platform::run_host_program(kShell, {"sh", "-c", command}, full_env, "", &run) != 0) {
    if (output != nullptr) *output = "could not start " + std::string(kShell);
    return -1;
  }
  if (output != nullptr) *output = run.out + run.err;
  return run.exit_code;
}

void send_signal(const std::vector<int>& pids, const std::string& signal_name) {
  if (pids.empty()) return;
  std::string command = "kill -" + signal_name;
  for (int pid : pids) command.append(1, ' ').append(std::to_string(pid));
  run_shell(command + " 2>/dev/null");
}

ScriptServer::ScriptServer(const std::string& kind) {
  std::random_device rd;
  std::ostringstream name;
  name << "corvane-" << kind << "-" << std::hex << rd() << rd();
  folder_ = (fs::temp_directory_path() / name.str()).string();
}

ScriptServer::~ScriptServer() { stop(); }

int ScriptServer::run_script(const std::string& script, const std::vector<std::string>& env) {
  std::vector<std::string> full_env = env;
  full_env.emplace_back(kServerPath);
  full_env.emplace_back("D=" + folder_);
  // The output goes to a file, which a daemon the script starts may keep.
  std::string output = folder_ + ".log";
  platform::HostRun run;
  // The two paths go in as $0 and $1, so blanks in them cannot split the command.
  int rc = platform::run_host_program(
      kShell, {"sh", "-c", "exec /bin/sh \"$0\" >\"$1\" 2>&1", script_path(script), output},
      full_env, "", &run);
  said_ = ScratchWorld::read(output);
  if (rc != 0) {
    said_ = "could not run " + script_path(script);
    return -1;
  }
  return run.exit_code;
}

::testing::AssertionResult ScriptServer::start(const std::string& script, std::size_t port_count,
                                               const EnvForPorts& env,
                                               const std::string& pid_marker) {
  std::mt19937 random(std::random_device{}());
  std::uniform_int_distribution<int> port(kFirstPort, kLastPort);
  for (int attempt = 0; attempt < kStartTries; ++attempt) {
    ports_.clear();
    while (ports_.size() < port_count) {
      int p = port(random);
      if (std::find(ports_.begin(), ports_.end(), p) == ports_.end()) ports_.push_back(p);
    }
    int rc = run_script(script, env(ports_));
    if (rc < 0) return ::testing::AssertionFailure() << said_;
    if (rc == 0) {
      std::size_t at = said_.find(pid_marker + " ");
      // With the marker "dovecot pid", the text "dovecot pid 4711" is read from 11 + 1 characters
      // on, giving 4711.
      if (at != std::string::npos) pid_ = std::atoi(said_.c_str() + at + pid_marker.size() + 1);
      if (pid_ <= 0) return ::testing::AssertionFailure() << "no pid in: " << said_;
      return ::testing::AssertionSuccess();
    }
    // Only a port clash is tried again with fresh ports; another failure ends the loop at once.
    if (said_.find("Address already in use") == std::string::npos) break;
  }
  return ::testing::AssertionFailure() << script << " failed:\n" << said_;
}

void ScriptServer::stop() {
  if (pid_ > 0) {
    send_signal({pid_}, "TERM");
    auto deadline = std::chrono::steady_clock::now() + kStopWait;
    // The folder should not vanish under a running server, so this waits for its end, for at most
    // 10 seconds.
    while (process_status(pid_) && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Cleared so that a second stop(), as from the destructor, cannot signal a pid that another
    // process has since got.
    pid_ = 0;
  }
  std::error_code ec;
  // With an error_code a failed removal does not throw, which matters because the destructor comes
  // through here.
  fs::remove_all(folder_, ec);
  fs::remove(folder_ + ".log", ec);
}

}  // namespace testkit
