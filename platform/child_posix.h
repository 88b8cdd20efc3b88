// This header is internal to the platform layer: it runs a child program, and
// both the programs' own process services and the test-support ones share it.
#ifndef CORVANE_PLATFORM_CHILD_POSIX_H
#define CORVANE_PLATFORM_CHILD_POSIX_H

#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

namespace platform::internal {

// Returns true when the handler is the one that counts break keys: a process
// that counts them keeps counting while its child runs.
bool is_counting_handler(void (*handler)(int));

// Owns a host descriptor and closes it on every way out.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = other.fd_;
      other.fd_ = -1;
    }
    return *this;
  }
  ~UniqueFd() { reset(); }
  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  void reset() {
    if (fd_ >= 0) {
      int saved = errno;
      ::close(fd_);
      errno = saved;
    }
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

struct Pipe {
  UniqueFd read_end;
  UniqueFd write_end;
};

// Says what the child's standard descriptors become; -1 keeps this process's.
struct ChildIo {
  int stdin_fd = -1;
  int stdout_fd = -1;
  int stderr_fd = -1;
};

// Holds everything a child run needs; null pointers keep this process's own
// standard descriptors for the child.
struct ChildRun {
  std::string host_path;
  std::vector<std::string> args;
  std::vector<std::string> env;
  const std::string* input = nullptr;  // fed on standard input, then EOF
  std::string* out = nullptr;          // collects standard output
  std::string* err = nullptr;          // collects standard error
  // A DOS program that starts another one does not run while the child
  // does, so the break keys typed meanwhile belong to the child alone.
  bool parent_ignores_break_keys = false;
  // A program on the user's terminal (a pager, an editor, a command) starts as
  // it would from a shell, with no signal blocked or ignored.
  bool default_signals = false;
};

int open_pipe(Pipe* p);

// Builds the argv and envp arrays for execve before fork, because the child may
// only make async-signal-safe calls.
std::vector<char*> c_array(const std::vector<std::string>& items);

// Runs in the child: puts the given descriptors on 0, 1 and 2, then execs; on
// failure it writes errno to `report`.
[[noreturn]] void exec_in_child(const char* path, char* const* argv, char* const* envp,
                                const ChildIo& io, int report);

// Waits for the child and returns its exit status, or 128 + the signal number.
int wait_for_child(pid_t pid, int* exit_code);

// Runs after fork: returns 0 when the program runs, else the errno its exec
// failed with.
int read_exec_report(UniqueFd& report);

// Flushes this process's buffers first, because output still in them would
// otherwise be written twice (by a forked copy) or never (by a replaced image).
void flush_before_fork();

// Starts the child, feeds and gathers its pipes, and waits for it. Returns 0
// with the exit code, or -1 with errno when it could not be started.
int run_child(const ChildRun& run, int* exit_code);

}  // namespace platform::internal

#endif
