// Starts programs and handles the environment on the host: fork and execve with
// an explicit environment, and pipes watched with poll.
#include "platform/process.h"

#include "platform/child_posix.h"

#include "platform/drives.h"
#include "platform/files.h"
#include "platform/host_config.h"
#include "platform/stream.h"
#include "platform/terminal_child.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

extern char** environ;

namespace platform {
namespace internal {

int open_pipe(Pipe* p) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return -1;
  p->read_end = UniqueFd(fds[0]);
  p->write_end = UniqueFd(fds[1]);
  return 0;
}

// Builds the argv and envp arrays for execve before fork, because the child may
// only make async-signal-safe calls.
std::vector<char*> c_array(const std::vector<std::string>& items) {
  std::vector<char*> out;
  out.reserve(items.size() + 1);
  for (const std::string& s : items) out.push_back(const_cast<char*>(s.c_str()));
  out.push_back(nullptr);
  return out;
}

// Runs in the child: puts the given descriptors on 0, 1 and 2, then execs. Each
// source (and the report pipe) is first moved above 2 so that one dup2 cannot
// overwrite another (a pipe may have been given descriptor 0 when this process
// started with it closed). On failure errno is written to `report`.
[[noreturn]] void exec_in_child(const char* path, char* const* argv, char* const* envp,
                                const ChildIo& io, int report) {
  int sources[3] = {io.stdin_fd, io.stdout_fd, io.stderr_fd};
  bool ready = true;
  if (report <= 2) {
    int moved = ::fcntl(report, F_DUPFD_CLOEXEC, 3);
    if (moved >= 0) report = moved;
  }
  for (int& fd : sources) {
    if (fd >= 0 && (fd = ::fcntl(fd, F_DUPFD_CLOEXEC, 3)) < 0) ready = false;
  }
  for (int target = 0; ready && target < 3; ++target) {
    if (sources[target] >= 0 && ::dup2(sources[target], target) < 0) ready = false;
  }
  if (ready) ::execve(path, argv, envp);
  int err = errno;
  ssize_t ignored = ::write(report, &err, sizeof err);
  (void)ignored;
  ::_exit(127);
}

// Waits for the child and returns its exit status, or 128 + the signal number.
int wait_for_child(pid_t pid, int* exit_code) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  if (WIFEXITED(status)) {
    *exit_code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    *exit_code = 128 + WTERMSIG(status);
  } else {
    *exit_code = -1;
  }
  return 0;
}

// Runs after fork: reads the exec report pipe until the exec happened (EOF) or
// failed (an errno value). Returns 0 when the program runs, else the errno.
int read_exec_report(UniqueFd& report) {
  int err = 0;
  std::size_t got = 0;
  char* bytes = reinterpret_cast<char*>(&err);
  while (got < sizeof err) {
    ssize_t n = ::read(report.get(), bytes + got, sizeof err - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  report.reset();
  return got == sizeof err ? (err != 0 ? err : ENOEXEC) : 0;
}

// Ignores SIGPIPE while this process feeds a child that may stop reading;
// a write then fails with EPIPE instead of ending this process.
class SigpipeIgnored {
 public:
  SigpipeIgnored() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    active_ = ::sigaction(SIGPIPE, &ignore, &saved_) == 0;
  }
  ~SigpipeIgnored() {
    if (active_) ::sigaction(SIGPIPE, &saved_, nullptr);
  }
  SigpipeIgnored(const SigpipeIgnored&) = delete;
  SigpipeIgnored& operator=(const SigpipeIgnored&) = delete;

 private:
  struct sigaction saved_ {};
  bool active_ = false;
};

// Feeds `input` to `to_child` and gathers `from_out` / `from_err` until
// both reach end of file. Any of them may be empty (not watched). Watching
// all at once means a child that fills one pipe while we wait on another
// cannot deadlock.
int pump(UniqueFd to_child, const std::string& input, UniqueFd from_out, std::string* out,
         UniqueFd from_err, std::string* err) {
  std::size_t fed = 0;
  if (to_child) {
    if (input.empty()) {
      to_child.reset();
    } else {
      int flags = ::fcntl(to_child.get(), F_GETFL);
      if (flags >= 0) ::fcntl(to_child.get(), F_SETFL, flags | O_NONBLOCK);
    }
  }
  char buf[65536];
  while (to_child || from_out || from_err) {
    struct pollfd fds[3];
    nfds_t count = 0;
    int in_slot = -1, out_slot = -1, err_slot = -1;
    if (to_child) {
      in_slot = static_cast<int>(count);
      fds[count++] = {to_child.get(), POLLOUT, 0};
    }
    if (from_out) {
      out_slot = static_cast<int>(count);
      fds[count++] = {from_out.get(), POLLIN, 0};
    }
    if (from_err) {
      err_slot = static_cast<int>(count);
      fds[count++] = {from_err.get(), POLLIN, 0};
    }
    if (::poll(fds, count, -1) < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (in_slot >= 0 && fds[in_slot].revents != 0) {
      ssize_t n = ::write(to_child.get(), input.data() + fed, input.size() - fed);
      if (n > 0) {
        fed += static_cast<std::size_t>(n);
        if (fed == input.size()) to_child.reset();
      } else if (n < 0 && errno != EINTR && errno != EAGAIN) {
        // The child stopped reading (EPIPE), so the rest of the input is moot.
        to_child.reset();
      }
    }
    struct Source {
      int slot;
      UniqueFd* fd;
      std::string* text;
    } sources[2] = {{out_slot, &from_out, out}, {err_slot, &from_err, err}};
    for (Source& s : sources) {
      if (s.slot < 0 || fds[s.slot].revents == 0) continue;
      ssize_t n = ::read(s.fd->get(), buf, sizeof buf);
      if (n > 0) {
        s.text->append(buf, static_cast<std::size_t>(n));
      } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
        s.fd->reset();
      }
    }
  }
  return 0;
}

// Sets SIGINT and SIGQUIT to "ignore" for this process while it lives; a
// key that this process counts stays counted, so that it learns of a key
// pressed while its child ran (and the key still never stops it).
class BreakKeysIgnored {
 public:
  BreakKeysIgnored() {
    int_ = ignore_unless_counted(SIGINT, &int_old_);
    quit_ = ignore_unless_counted(SIGQUIT, &quit_old_);
  }
  ~BreakKeysIgnored() {
    put_back(SIGINT, int_, int_old_);
    put_back(SIGQUIT, quit_, quit_old_);
  }
  // Called in the child before exec. A key ignored only for the time of
  // the run gets back the disposition this process had. A key this process
  // counts is ignored by the child: the key is this process's to answer (it
  // stops between two children), and a counting handler would fall back to
  // the default on exec, so a key pressed before the child set up its own
  // handling would kill it.
  void prepare_child() const {
    for (auto [signal_number, how, old] :
         {std::tuple{SIGINT, int_, &int_old_}, std::tuple{SIGQUIT, quit_, &quit_old_}}) {
      if (how == How::kCounted) {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        ::sigaction(signal_number, &ignore, nullptr);
      } else {
        put_back(signal_number, how, *old);
      }
    }
  }
  BreakKeysIgnored(const BreakKeysIgnored&) = delete;
  BreakKeysIgnored& operator=(const BreakKeysIgnored&) = delete;

 private:
  enum class How { kUntouched, kIgnored, kCounted };

  static How ignore_unless_counted(int signal_number, struct sigaction* old) {
    if (::sigaction(signal_number, nullptr, old) != 0) return How::kUntouched;
    if ((old->sa_flags & SA_SIGINFO) == 0 && is_counting_handler(old->sa_handler)) {
      return How::kCounted;
    }
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    return ::sigaction(signal_number, &ignore, old) == 0 ? How::kIgnored : How::kUntouched;
  }
  static void put_back(int signal_number, How how, const struct sigaction& old) {
    if (how == How::kIgnored) ::sigaction(signal_number, &old, nullptr);
  }

  struct sigaction int_old_ {};
  struct sigaction quit_old_ {};
  How int_ = How::kUntouched;
  How quit_ = How::kUntouched;
};

// Flushes this process's buffers first, because output still in them would
// otherwise be written twice (by a forked copy) or never (by a replaced image).
void flush_before_fork() {
  std::fflush(stdout);
  std::fflush(stderr);
  flush_all_streams();
}

// Starts the child, feeds and gathers its pipes, and waits for it. Returns 0
// with the exit code, or -1 with errno when it could not be started.
int run_child(const ChildRun& run, int* exit_code) {
  std::vector<std::string> argv_text = run.args;
  if (argv_text.empty()) argv_text.push_back(run.host_path);
  std::vector<char*> argv = c_array(argv_text);
  std::vector<char*> envp = c_array(run.env);

  Pipe in, out, err, report;
  if ((run.input != nullptr && open_pipe(&in) != 0) ||
      (run.out != nullptr && open_pipe(&out) != 0) ||
      (run.err != nullptr && open_pipe(&err) != 0) || open_pipe(&report) != 0) {
    return -1;
  }
  flush_before_fork();
  // The keys are ignored from before the fork, because a child may send a key
  // at once.
  std::optional<BreakKeysIgnored> quiet;
  if (run.parent_ignores_break_keys) quiet.emplace();
  pid_t pid = ::fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    if (run.default_signals)
      default_signals_for_exec();
    else if (quiet)
      quiet->prepare_child();
    ChildIo io{in.read_end.get(), out.write_end.get(), err.write_end.get()};
    exec_in_child(run.host_path.c_str(), argv.data(), envp.data(), io, report.write_end.get());
  }
  in.read_end.reset();
  out.write_end.reset();
  err.write_end.reset();
  report.write_end.reset();

  int exec_error = read_exec_report(report.read_end);
  int pumped = 0;
  int pump_errno = 0;
  if (exec_error == 0) {
    static const std::string kNoInput;
    SigpipeIgnored no_sigpipe;
    pumped = pump(std::move(in.write_end), run.input != nullptr ? *run.input : kNoInput,
                  std::move(out.read_end), run.out, std::move(err.read_end), run.err);
    pump_errno = errno;
    int code = -1;
    if (wait_for_child(pid, &code) != 0) return -1;
    *exit_code = code;
  } else {
    int ignored = 0;
    wait_for_child(pid, &ignored);
  }
  if (exec_error != 0) {
    errno = exec_error;
    return -1;
  }
  if (pumped != 0) {
    errno = pump_errno;
    return -1;
  }
  return 0;
}

}  // namespace internal

using namespace internal;

namespace {

// Returns whether a regular file (not a directory) lies under that DOS name.
bool is_program_file(const std::string& dos_path) {
  FileStatus status;
  if (file_status(dos_path.c_str(), &status) != 0) return false;
  if (status.attributes & kAttrDirectory) {
    errno = ENOENT;
    return false;
  }
  return true;
}

// Finds the host file of the program that a DOS name stands for.
int host_program(const char* program, std::string* host_path) {
  std::string dos_path;
  if (find_program(program, &dos_path) != 0) return -1;
  Resolved resolved;
  if (resolve_path(dos_path.c_str(), &resolved) != 0) return -1;
  *host_path = resolved.host_path;
  return 0;
}

// The drive table is the host's, like a mount table: a DOS child reads
// DOS paths as its parent does unless it was given a table of its own.
std::vector<std::string> with_drive_table(const std::vector<std::string>& env) {
  std::vector<std::string> out = env;
  auto has = [&env](const char* name) {
    std::string prefix = std::string(name) + "=";
    for (const std::string& e : env) {
      if (e.rfind(prefix, 0) == 0) return true;
    }
    return false;
  };
  // Where the user's own files are (the configuration file, ~/.netrc) goes
  // along like the drive table, because a child given an environment of its own
  // still belongs to the same user.
  for (const char* name : {"HOME", "XDG_CONFIG_HOME"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && !has(name)) out.push_back(std::string(name) + "=" + value);
  }
  if (has(kDrivesVariable)) return out;
  // A table from the configuration file goes along too, because a child given
  // no HOME could not read the file itself.
  std::string drives;
  if (setting(kDrivesVariable, &drives) == SettingSource::kNone) return out;
  out.push_back(std::string("TRDRIVES=") + drives);
  return out;
}

}  // namespace

std::vector<std::string> current_environment() {
  std::vector<std::string> env;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) env.emplace_back(*e);
  return env;
}

int set_env(const char* name, const char* value) {
  if (name == nullptr || *name == '\0' || std::strchr(name, '=') != nullptr) {
    errno = EINVAL;
    return -1;
  }
  if (value == nullptr) return ::unsetenv(name) == 0 ? 0 : -1;
  return ::setenv(name, value, 1) == 0 ? 0 : -1;
}

int find_program(const char* program, std::string* resolved_dos_path) {
  if (program == nullptr || *program == '\0') {
    errno = ENOENT;
    return -1;
  }
  std::string name = program;
  std::size_t last = name.find_last_of("\\/:");
  std::size_t dot = name.find('.', last == std::string::npos ? 0 : last + 1);
  if (dot != std::string::npos) {
    if (!is_program_file(name)) return -1;
    if (resolved_dos_path != nullptr) *resolved_dos_path = name;
    return 0;
  }
  // DOS tries .COM before .EXE for a bare program name.
  for (const char* extension : {".COM", ".EXE"}) {
    std::string candidate = name + extension;
    if (is_program_file(candidate)) {
      if (resolved_dos_path != nullptr) *resolved_dos_path = candidate;
      return 0;
    }
  }
  errno = ENOENT;
  return -1;
}

int spawn_and_wait(const char* program, const std::vector<std::string>& args,
                   const std::vector<std::string>& env, int* exit_code, std::string* output) {
  ChildRun run;
  if (host_program(program, &run.host_path) != 0) return -1;
  run.args = args;
  if (run.args.empty()) run.args.emplace_back(program);
  run.env = with_drive_table(env);
  run.out = output;
  run.parent_ignores_break_keys = true;
  if (output != nullptr) output->clear();
  int code = -1;
  if (run_child(run, &code) != 0) return -1;
  if (exit_code != nullptr) *exit_code = code;
  return 0;
}

int run_shell_command(const std::string& command, const std::string& input, int* exit_code) {
  ChildRun run;
  run.host_path = "/bin/sh";
  run.args = {"sh", "-c", command};
  run.env = current_environment();
  run.input = &input;
  run.parent_ignores_break_keys = true;
  run.default_signals = true;
  int code = -1;
  if (run_child(run, &code) != 0) return -1;
  *exit_code = code;
  return 0;
}

int run_program_with_input(const std::string& host_path, const std::vector<std::string>& args,
                           const std::string& input, const std::function<int()>& before_start,
                           const std::function<void()>& started, ProgramOutput* output) {
  output->exit_code = -1;
  output->out.clear();
  output->err.clear();
  UniqueFd in(::memfd_create("input", MFD_CLOEXEC));
  if (!in) return -1;
  for (std::size_t done = 0; done < input.size();) {
    ssize_t n = ::write(in.get(), input.data() + done, input.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return -1;
    done += static_cast<std::size_t>(n);
  }
  if (::lseek(in.get(), 0, SEEK_SET) != 0) return -1;

  std::vector<std::string> argv_text = args;
  if (argv_text.empty()) argv_text.push_back(host_path);
  std::vector<std::string> env = current_environment();
  std::vector<char*> argv = c_array(argv_text);
  std::vector<char*> envp = c_array(env);
  Pipe out, err, report;
  if (open_pipe(&out) != 0 || open_pipe(&err) != 0 || open_pipe(&report) != 0) return -1;
  if (before_start && before_start() != 0) return 1;
  flush_before_fork();
  BreakKeysIgnored quiet;
  pid_t pid = ::fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    quiet.prepare_child();
    ChildIo io{in.get(), out.write_end.get(), err.write_end.get()};
    exec_in_child(host_path.c_str(), argv.data(), envp.data(), io, report.write_end.get());
  }
  in.reset();
  out.write_end.reset();
  err.write_end.reset();
  report.write_end.reset();
  int exec_error = read_exec_report(report.read_end);
  if (exec_error != 0) {
    int ignored = 0;
    wait_for_child(pid, &ignored);
    errno = exec_error;
    return -1;
  }
  if (started) started();
  int pumped = pump(UniqueFd(), std::string(), std::move(out.read_end), &output->out,
                    std::move(err.read_end), &output->err);
  int pump_errno = errno;
  if (wait_for_child(pid, &output->exit_code) != 0) return -1;
  if (pumped != 0) {
    errno = pump_errno;
    return -1;
  }
  return 0;
}

int replace_process(const char* program, const std::vector<std::string>& args,
                    const std::vector<std::string>& env) {
  std::string host_path;
  if (host_program(program, &host_path) != 0) return -1;
  std::vector<std::string> argv_text = args;
  if (argv_text.empty()) argv_text.emplace_back(program);
  std::vector<std::string> env_text = with_drive_table(env);
  std::vector<char*> argv = c_array(argv_text);
  std::vector<char*> envp = c_array(env_text);
  flush_before_fork();
  ::execve(host_path.c_str(), argv.data(), envp.data());
  return -1;
}

}  // namespace platform
