#include "platform/terminal_child.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "platform/process.h"
#include "testkit/testkit.h"

namespace {

// Runs `body` in a forked child and returns its exit status as waitpid gives
// it.
int in_child(const std::function<int()>& body) {
  pid_t pid = fork();
  if (pid == 0) _exit(body());
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

// A process that blocks and ignores what a curses program may (the resize,
// the stop keys, the break keys) still starts its children as a shell does.
TEST(TerminalChild, ChildrenStartWithNoSignalBlockedOrIgnored) {
  testkit::ScratchWorld world("C");
  const std::string shell_out = world.host('C', "shell.txt");
  const std::string program_out = world.host('C', "program.txt");
  const std::string grep = "grep -E '^Sig(Blk|Ign):' /proc/self/status";
  const int status = in_child([&] {
    signal(SIGTSTP, SIG_IGN);
    signal(SIGINT, SIG_IGN);
    signal(SIGTTOU, SIG_IGN);
    sigset_t blocked;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGWINCH);
    sigaddset(&blocked, SIGQUIT);
    sigprocmask(SIG_BLOCK, &blocked, nullptr);
    int code = -1;
    if (platform::run_shell_command(grep + " > '" + shell_out + "'", "", &code) != 0 || code != 0)
      return 10;
    if (platform::run_on_terminal({"sh", "-c", grep + " > \"$1\"", "sh", program_out}, &code) !=
            0 ||
        code != 0)
      return 11;
    // The reader's own handling is as it was.
    struct sigaction now {};
    sigaction(SIGTSTP, nullptr, &now);
    return now.sa_handler == SIG_IGN ? 0 : 12;
  });
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  const std::string clean = "SigBlk:\t0000000000000000\nSigIgn:\t0000000000000000\n";
  EXPECT_EQ(testkit::ScratchWorld::read(shell_out), clean);
  EXPECT_EQ(testkit::ScratchWorld::read(program_out), clean);
}

TEST(TerminalChild, AMissingProgramIsAnErrorWithoutAShell) {
  int code = -1;
  errno = 0;
  EXPECT_EQ(platform::run_on_terminal({"corvane-no-such-program"}, &code), -1);
  EXPECT_EQ(errno, ENOENT);
  // A URL is one argument, so nothing in it reaches a shell.
  testkit::ScratchWorld world("C");
  const std::string out = world.host('C', "args.txt");
  ASSERT_EQ(platform::run_on_terminal({"sh", "-c", "printf '%s\\n' \"$1\" > \"$2\"", "sh",
                                       "http://x.example/?a=1;touch${IFS}gone&b=$(id)", out},
                                      &code),
            0);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(testkit::ScratchWorld::read(out), "http://x.example/?a=1;touch${IFS}gone&b=$(id)\n");
}

// Checks Ctrl-Z's stop: the process stops even when it had SIGTSTP ignored,
// carries on at SIGCONT, and has its own handling back.
TEST(TerminalChild, SuspendStopsUntilContinued) {
  pid_t pid = fork();
  if (pid == 0) {
    // The child gets a group of its own, as a shell gives a job, because the
    // kernel drops the stop of a group that no shell of its session could
    // continue.
    setpgid(0, 0);
    signal(SIGTSTP, SIG_IGN);
    if (platform::suspend_process() != 0) _exit(20);
    struct sigaction now {};
    sigaction(SIGTSTP, nullptr, &now);
    _exit(now.sa_handler == SIG_IGN ? 7 : 21);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, WUNTRACED), pid);
  ASSERT_TRUE(WIFSTOPPED(status));
  EXPECT_EQ(WSTOPSIG(status), SIGTSTP);
  kill(pid, SIGCONT);
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 7);
}

}  // namespace
