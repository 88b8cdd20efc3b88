// Programs run for the tests: a host program with its output gathered, or
// one started and left running. Not linked into the kit's programs.
#include "platform/host_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "platform/child_posix.h"

namespace dos {

using namespace internal;

int run_host_program(const std::string& path, const std::vector<std::string>& args,
                     const std::vector<std::string>& env, const std::string& input,
                     HostRun* result) {
  if (result == nullptr) {
    errno = EINVAL;
    return -1;
  }
  result->exit_code = -1;
  result->out.clear();
  result->err.clear();
  ChildRun run;
  run.host_path = path;
  run.args = args;
  run.env = env;
  run.input = &input;
  run.out = &result->out;
  run.err = &result->err;
  return run_child(run, &result->exit_code);
}

HostChild::~HostChild() {
  if (pid_ <= 0) return;
  int saved = errno;
  ::kill(pid_, SIGKILL);
  int ignored = 0;
  wait_for_child(pid_, &ignored);
  pid_ = -1;
  errno = saved;
}

int HostChild::start(const std::string& path, const std::vector<std::string>& args,
                     const std::vector<std::string>& env, const std::string& output_path) {
  if (pid_ > 0) {
    errno = EBUSY;
    return -1;
  }
  std::vector<std::string> argv_text = args;
  if (argv_text.empty()) argv_text.push_back(path);
  std::vector<char*> argv = c_array(argv_text);
  std::vector<char*> envp = c_array(env);
  UniqueFd output(::open(output_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  UniqueFd nothing(::open("/dev/null", O_RDONLY | O_CLOEXEC));
  Pipe report;
  if (!output || !nothing || open_pipe(&report) != 0) return -1;
  flush_before_fork();
  pid_t pid = ::fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    ChildIo io{nothing.get(), output.get(), output.get()};
    exec_in_child(path.c_str(), argv.data(), envp.data(), io, report.write_end.get());
  }
  report.write_end.reset();
  int exec_error = read_exec_report(report.read_end);
  if (exec_error != 0) {
    int ignored = 0;
    wait_for_child(pid, &ignored);
    errno = exec_error;
    return -1;
  }
  pid_ = pid;
  return 0;
}

int HostChild::kill(int signal_number) {
  if (pid_ <= 0) {
    errno = ESRCH;
    return -1;
  }
  return ::kill(pid_, signal_number);
}

int HostChild::wait(int* exit_code) {
  if (pid_ <= 0) {
    errno = ECHILD;
    return -1;
  }
  int code = -1;
  int result = wait_for_child(pid_, &code);
  pid_ = -1;
  if (result != 0) return -1;
  if (exit_code != nullptr) *exit_code = code;
  return 0;
}

}  // namespace dos
