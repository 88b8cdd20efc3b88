// Runs programs on this process's terminal the way a shell runs them, and stops
// this process the way Ctrl-Z stops a shell's job.
#ifndef CORVANE_PLATFORM_TERMINAL_CHILD_H
#define CORVANE_PLATFORM_TERMINAL_CHILD_H

#include <string>
#include <vector>

namespace platform {

// Runs a host program, found through PATH when its name holds no "/", with
// these arguments (args[0] is the program's name), with no shell between, on
// this process's terminal and environment, and waits for it. The program starts
// with no signal blocked and every disposition at its default; this process
// ignores the break keys while it runs. Returns 0 with its exit code (128 + a
// signal's number), or -1 with errno when it cannot be started (ENOENT when
// there is no such program).
int run_on_terminal(const std::vector<std::string>& args, int* exit_code);

// Stops this process as Ctrl-Z stops a program of the shell (SIGTSTP with its
// default action, whatever this process had made of it), and returns once it is
// continued, with its signal handling as before. Returns 0, or -1 (errno).
int suspend_process();

namespace internal {
// Runs in a child between fork and exec: sets every signal's disposition to the
// default and blocks none, as a shell starts a command. It is
// async-signal-safe.
void default_signals_for_exec();
}  // namespace internal

}  // namespace platform

#endif
