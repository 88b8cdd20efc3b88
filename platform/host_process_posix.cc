// Runs programs for the tests: a host program with its output gathered, or one
// started and left running. The kit's programs do not link this.
#include "platform/host_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "platform/child_posix.h"

namespace platform {

using namespace internal;

int run_host_program(const std::string& path, const std::vector<std::string>& args,
                     const std::vector<std::string>& env, const std::string& input,
                     HostRun* result) {
  if (result == nullptr) {
    errno = EINVAL;
    return -1;
  }
  // Cleared first, so that a HostRun used again shows nothing of an earlier run, even when this
  // one fails.
  result->exit_code = -1;
  result->out.clear();
  result->err.clear();
  // The ChildRun borrows the input and both output strings by pointer; they belong to the caller
  // and outlive this call.
  ChildRun run;
  run.host_path = path;
  run.args = args;
  run.env = env;
  run.input = &input;
  run.out = &result->out;
  run.err = &result->err;
  return run_child(run, &result->exit_code);
}

// Forks the program onto the slave side of a new terminal and plays the user from the master side
// in one poll loop. A terminal carries output and errors as one stream, so `result->err` stays
// empty.
int run_in_terminal(const std::string& path, const std::vector<std::string>& args,
                    const std::vector<std::string>& env, const std::string& ready,
                    const std::string& keys, HostRun* result, int limit_ms) {
  result->exit_code = -1;
  result->out.clear();
  result->err.clear();
  // O_NOCTTY keeps the terminal from becoming the calling process's own controlling terminal.
  UniqueFd master(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (!master || ::grantpt(master.get()) != 0 || ::unlockpt(master.get()) != 0) return -1;
  const char* slave_name = ::ptsname(master.get());
  if (slave_name == nullptr) return -1;
  UniqueFd slave(::open(slave_name, O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (!slave) return -1;
  // `args` includes the program's own name as its first entry; the path stands in when it is
  // empty. The arrays are built before the fork, so that the child need not allocate memory.
  std::vector<std::string> argv_text = args;
  if (argv_text.empty()) argv_text.push_back(path);
  std::vector<char*> argv = c_array(argv_text);
  std::vector<char*> envp = c_array(env);
  pid_t pid = ::fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    // The child gets a session of its own, with the terminal as its controlling
    // one.
    ::setsid();
    ::ioctl(slave.get(), TIOCSCTTY, 0);
    // dup2 leaves close-on-exec off on the copies, so descriptors 0 to 2 survive execve while the
    // originals close.
    for (int fd = 0; fd < 3; ++fd) ::dup2(slave.get(), fd);
    ::execve(path.c_str(), argv.data(), envp.data());
    ::_exit(127);
  }
  // While the parent holds the slave side open, the master does not report that the program has
  // closed it.
  slave.reset();
  auto start = std::chrono::steady_clock::now();
  bool typed = false;
  // The keys go in one write, because a terminal's input queue takes far more.
  auto type_keys = [&]() {
    typed = true;
    return keys.empty() ||
           ::write(master.get(), keys.data(), keys.size()) == static_cast<ssize_t>(keys.size());
  };
  if (ready.empty()) type_keys();
  char buf[4096];
  for (;;) {
    // The time left is counted from the start, so that all the polls share one limit: with 20000
    // ms allowed and 1500 gone, the next waits at most 18500.
    int left = limit_ms - static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                               std::chrono::steady_clock::now() - start)
                                               .count());
    if (left <= 0) {
      ::kill(pid, SIGKILL);
      break;
    }
    struct pollfd in = {master.get(), POLLIN, 0};
    int polled = ::poll(&in, 1, left);
    if (polled < 0 && errno == EINTR) continue;
    // A poll that ran out of time goes back to the top, where the spent limit ends the run.
    if (polled <= 0) continue;
    ssize_t n = ::read(master.get(), buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // EIO: the program and its children closed the terminal
    result->out.append(buf, static_cast<std::size_t>(n));
    // The search covers everything gathered so far, because `ready` may arrive split over two
    // reads. `typed` keeps the keys from going in again when later output arrives.
    if (!typed && result->out.find(ready) != std::string::npos && !type_keys()) break;
  }
  return wait_for_child(pid, &result->exit_code);
}

// errno is kept, so that a guard going out of scope does not hide the error its caller is about to
// look at. SIGKILL cannot be caught or ignored, so the wait is not left to the program's goodwill.
HostChild::~HostChild() {
  if (pid_ <= 0) return;
  int saved = errno;
  ::kill(pid_, SIGKILL);
  int ignored = 0;
  wait_for_child(pid_, &ignored);
  pid_ = -1;
  errno = saved;
}

namespace {

// Sends a signal to a child still running; returns -1 with ESRCH when there is
// none.
int signal_child(pid_t pid, int signal_number) {
  // This test must come before kill, for which 0 means the caller's whole process group and -1
  // every process it may signal.
  if (pid <= 0) {
    errno = ESRCH;
    return -1;
  }
  return ::kill(pid, signal_number);
}

// Waits for the child and forgets it; returns -1 with ECHILD when there is
// none.
int reap_child(pid_t* pid, int* exit_code) {
  if (*pid <= 0) {
    errno = ECHILD;
    return -1;
  }
  int code = -1;
  int result = internal::wait_for_child(*pid, &code);
  *pid = -1;
  // The pid has been forgotten by here even if the wait failed, so a later signal cannot reach
  // another process that was given the same number. `exit_code` is written just on success.
  if (result != 0) return -1;
  if (exit_code != nullptr) *exit_code = code;
  return 0;
}

// Returns true when the child forked as `pid` runs its program; otherwise the
// reason from its exec report is in errno, and the child has been waited for.
bool started(pid_t pid, Pipe& report) {
  // The parent's write end must close before the report is read, or the pipe would not come to its
  // end when the child's copy closes.
  report.write_end.reset();
  int exec_error = read_exec_report(report.read_end);
  if (exec_error == 0) return true;
  int ignored = 0;
  internal::wait_for_child(pid, &ignored);
  // Set after the wait, which may change errno itself.
  errno = exec_error;
  return false;
}

}  // namespace

int HostChild::start(const std::string& path, const std::vector<std::string>& args,
                     const std::vector<std::string>& env, const std::string& output_path) {
  // `pid_` stays set after the program ends until wait() reaps it, so a finished child must be
  // waited for before another start.
  if (pid_ > 0) {
    errno = EBUSY;
    return -1;
  }
  std::vector<std::string> argv_text = args;
  if (argv_text.empty()) argv_text.push_back(path);
  std::vector<char*> argv = c_array(argv_text);
  std::vector<char*> envp = c_array(env);
  // Output and errors share this one open file and its position, so neither overwrites the other.
  UniqueFd output(::open(output_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  UniqueFd nothing(::open("/dev/null", O_RDONLY | O_CLOEXEC));
  Pipe report;
  if (!output || !nothing || open_pipe(&report) != 0) return -1;
  // Text still in stdio buffers would be copied by the fork and could be written twice.
  flush_before_fork();
  pid_t pid = ::fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    ChildIo io{nothing.get(), output.get(), output.get()};
    // The child must not come back from this call, because what follows is the parent's part.
    exec_in_child(path.c_str(), argv.data(), envp.data(), io, report.write_end.get());
  }
  if (!started(pid, report)) return -1;
  // Set once the program is known to run, so a failed start leaves the object ready for another
  // try.
  pid_ = pid;
  return 0;
}

int HostChild::kill(int signal_number) { return signal_child(pid_, signal_number); }

int HostChild::wait(int* exit_code) { return reap_child(&pid_, exit_code); }

PtyChild::~PtyChild() {
  int saved = errno;
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    int ignored = 0;
    wait_for_child(pid_, &ignored);
    pid_ = -1;
  }
  // wait() does not close the master side, so it is closed here even when the child was reaped
  // long before.
  if (master_ >= 0) ::close(master_);
  errno = saved;
}

int PtyChild::start(const std::string& path, const std::vector<std::string>& args,
                    const std::vector<std::string>& env, int rows, int columns) {
  // `master_` stays open after wait(), so a PtyChild that has run one program refuses a second
  // start.
  if (pid_ > 0 || master_ >= 0) {
    errno = EBUSY;
    return -1;
  }
  UniqueFd master(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (!master || ::grantpt(master.get()) != 0 || ::unlockpt(master.get()) != 0) return -1;
  const char* slave_name = ::ptsname(master.get());
  if (slave_name == nullptr) return -1;
  // ptsname returns a buffer that a later call may overwrite, so the path is copied.
  std::string slave_path = slave_name;
  struct winsize size = {};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  // The size is set before the fork, so that the program finds it right at its first look.
  if (::ioctl(master.get(), TIOCSWINSZ, &size) != 0) return -1;

  std::vector<std::string> argv_text = args;
  if (argv_text.empty()) argv_text.push_back(path);
  std::vector<char*> argv = c_array(argv_text);
  std::vector<char*> envp = c_array(env);
  Pipe report;
  if (open_pipe(&report) != 0) return -1;
  flush_before_fork();
  pid_t pid = ::fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    // The child gets a session of its own, whose controlling terminal is the
    // new one.
    ::setsid();
    // Opened after setsid, because a terminal can become the controlling one just for a session
    // leader that has none yet.
    int slave = ::open(slave_path.c_str(), O_RDWR | O_CLOEXEC);
    if (slave >= 0) ::ioctl(slave, TIOCSCTTY, 0);
    ChildIo io{slave, slave, slave};
    exec_in_child(path.c_str(), argv.data(), envp.data(), io, report.write_end.get());
  }
  if (!started(pid, report)) return -1;
  pid_ = pid;
  master_ = ::fcntl(master.get(), F_DUPFD_CLOEXEC, 0);  // kept; the UniqueFd closes the first
  return 0;
}

// A write may take part of the bytes, so the loop goes on from where the last one stopped.
int PtyChild::send(const std::string& keys) {
  std::size_t done = 0;
  while (done < keys.size()) {
    ssize_t n = ::write(master_, keys.data() + done, keys.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return -1;
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

int PtyChild::read(std::string* out, int timeout_ms) {
  struct pollfd wanted = {master_, POLLIN, 0};
  int ready = ::poll(&wanted, 1, timeout_ms);
  // An interrupted wait counts as nothing received, and the caller may simply ask again.
  if (ready < 0) return errno == EINTR ? 0 : -1;
  if (ready == 0) return 0;
  char buffer[65536];
  // One read takes at most the buffer's 65536 bytes; what is left waits for the next call.
  ssize_t n = ::read(master_, buffer, sizeof buffer);
  if (n < 0 && errno == EINTR) return 0;
  if (n <= 0) return -1;  // EIO: no program holds the terminal any more
  out->append(buffer, static_cast<std::size_t>(n));
  return static_cast<int>(n);
}

int PtyChild::resize(int rows, int columns) {
  struct winsize size = {};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  if (::ioctl(master_, TIOCSWINSZ, &size) != 0) return -1;
  // The direct signal reaches the program even when the size is unchanged, a case in which the
  // kernel sends none.
  return pid_ > 0 ? ::kill(pid_, SIGWINCH) : 0;
}

bool PtyChild::terminal_is_cooked() const {
  struct termios modes = {};
  if (::tcgetattr(master_, &modes) != 0) return false;
  // Raw mode turns off all three flags, so one that is still off means the terminal was not fully
  // restored. Modes that cannot be read count as not cooked.
  return (modes.c_lflag & ICANON) != 0 && (modes.c_lflag & ECHO) != 0 &&
         (modes.c_lflag & ISIG) != 0;
}

int PtyChild::kill(int signal_number) { return signal_child(pid_, signal_number); }

// The master side stays open, so output still held by the terminal can be read after the wait.
int PtyChild::wait(int* exit_code) { return reap_child(&pid_, exit_code); }

}  // namespace platform
