// Runs programs on the terminal as a shell runs them, and stops this process as
// Ctrl-Z does.
#include "platform/terminal_child.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/child_posix.h"
#include "platform/process.h"

namespace platform {

namespace internal {

void default_signals_for_exec() {
  struct sigaction plain {};
  plain.sa_handler = SIG_DFL;
  sigemptyset(&plain.sa_mask);
  for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
    // The kernel refuses to change these two. Results for the other numbers are ignored, as the C
    // library may reserve some of them.
    if (signal_number == SIGKILL || signal_number == SIGSTOP) continue;
    ::sigaction(signal_number, &plain, nullptr);
  }
  // The signal mask survives exec, and so does an ignored disposition, so both have to be reset
  // before it.
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

}  // namespace internal

namespace {

// Finds the file a program name stands for, as the shell finds it.
int find_on_path(const std::string& name, std::string* host_path) {
  if (name.empty()) {
    errno = ENOENT;
    return -1;
  }
  // A name with a slash is taken as it stands, without a check; a bad one fails only when it is
  // started.
  if (name.find('/') != std::string::npos) {
    *host_path = name;
    return 0;
  }
  const char* path = std::getenv("PATH");
  std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
  std::size_t at = 0;
  // The bound is inclusive so that a trailing colon counts: "/bin:" yields "/bin" and then an
  // empty entry at offset 5, which means the current directory.
  while (at <= dirs.size()) {
    std::size_t end = dirs.find(':', at);
    if (end == std::string::npos) end = dirs.size();
    std::string dir = dirs.substr(at, end - at);
    std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + name;
    if (::access(candidate.c_str(), X_OK) == 0) {
      *host_path = candidate;
      return 0;
    }
    at = end + 1;
  }
  errno = ENOENT;
  return -1;
}

}  // namespace

int run_on_terminal(const std::vector<std::string>& args, int* exit_code) {
  if (args.empty()) {
    errno = EINVAL;
    return -1;
  }
  internal::ChildRun run;
  // The search runs before any child exists, so a missing program is reported by errno and not by
  // an exit code.
  if (find_on_path(args[0], &run.host_path) != 0) return -1;
  run.args = args;
  run.env = current_environment();
  run.parent_ignores_break_keys = true;
  run.default_signals = true;
  return internal::run_child(run, exit_code);
}

int suspend_process() {
  struct sigaction plain {
  }, saved{};
  plain.sa_handler = SIG_DFL;
  sigemptyset(&plain.sa_mask);
  if (::sigaction(SIGTSTP, &plain, &saved) != 0) return -1;
  // A blocked SIGTSTP would only become pending and raise() would return without a stop, so it is
  // unblocked after the default action is in place.
  sigset_t tstp, before;
  sigemptyset(&tstp);
  sigaddset(&tstp, SIGTSTP);
  ::sigprocmask(SIG_UNBLOCK, &tstp, &before);
  // The stop happens inside raise; it returns when SIGCONT comes.
  const int raised = ::raise(SIGTSTP);
  ::sigprocmask(SIG_SETMASK, &before, nullptr);
  ::sigaction(SIGTSTP, &saved, nullptr);
  return raised == 0 ? 0 : -1;
}

}  // namespace platform
