// Inside the platform layer: running a child program, shared by the
// programs' own process services and the test-support ones.
#ifndef CORVANE_PLATFORM_CHILD_POSIX_H
#define CORVANE_PLATFORM_CHILD_POSIX_H

#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

namespace dos::internal {

// True when the handler is the one that counts break keys: a process that
// counts them goes on counting while its child runs.
bool is_counting_handler(void (*handler)(int));

// An owned host descriptor, closed on every way out.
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

// What the child's standard descriptors become; -1 keeps this process's.
struct ChildIo {
  int stdin_fd = -1;
  int stdout_fd = -1;
  int stderr_fd = -1;
};

// Everything a child run needs; null pointers keep this process's own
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
  // A program on the user's terminal (a pager, an editor, a command) starts
  // as from a shell: no signal blocked or ignored.
  bool default_signals = false;
};

int open_pipe(Pipe* p);

// argv / envp arrays for execve; built before fork because the child may
// only make async-signal-safe calls.
std::vector<char*> c_array(const std::vector<std::string>& items);

// In the child: puts the given descriptors on 0, 1 and 2, then execs; on
// failure errno goes to `report`.
[[noreturn]] void exec_in_child(const char* path, char* const* argv, char* const* envp,
                                const ChildIo& io, int report);

// Waits for the child; exit status, or 128 + signal number.
int wait_for_child(pid_t pid, int* exit_code);

// After fork: 0 when the program runs, else the errno its exec failed with.
int read_exec_report(UniqueFd& report);

// Output still in this process's buffers would otherwise be written twice
// (by a forked copy) or never (by a replaced image).
void flush_before_fork();

// Starts the child, feeds and gathers its pipes, waits for it. 0 with the
// exit code, or -1 with errno when it could not be started.
int run_child(const ChildRun& run, int* exit_code);

}  // namespace dos::internal

#endif
