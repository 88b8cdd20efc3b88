// Starts programs and handles the environment.
#ifndef CORVANE_PLATFORM_PROCESS_H
#define CORVANE_PLATFORM_PROCESS_H

#include <functional>
#include <string>
#include <vector>

namespace platform {

// Finds the program for a DOS name: a name with an extension is taken as
// it is; a name without one is looked for as NAME.COM, then NAME.EXE.
// Returns 0 and the resolved path, or -1 (errno ENOENT).
int find_program(const char* program, std::string* resolved_dos_path);

// Starts a program (DOS path) with the given arguments (args[0] is the
// program's name as the child sees it) and exactly the given environment
// ("NAME=value" entries), and waits for it. The drive table is the host's,
// like a mount table: when this process has TRDRIVES, the child gets it too,
// after the given variables (unless they set it themselves).
// With `output` non-null the child's standard output is collected there
// instead of going to this process's standard output.
// Returns 0 with the child's exit code in *exit_code (128 + signal number
// when a signal ended it), or -1 with errno when it cannot be started.
int spawn_and_wait(const char* program, const std::vector<std::string>& args,
                   const std::vector<std::string>& env, int* exit_code,
                   std::string* output = nullptr);

// Replaces the running process by the program, with the arguments and the
// environment as spawn_and_wait gives them. Returns -1 (errno) only when the
// replacement fails. Open streams are flushed first.
int replace_process(const char* program, const std::vector<std::string>& args,
                    const std::vector<std::string>& env);

// Runs a host command line through the host's shell (/bin/sh -c) with this
// process's environment, `input` on its standard input and this process's
// standard output and error (a pager on the terminal), and waits for it. The
// break keys are its own while it runs, and it starts as it would from a shell,
// with no signal blocked or ignored. Returns 0 with its exit code, or -1 with
// errno when it cannot be started.
int run_shell_command(const std::string& command, const std::string& input, int* exit_code);

// Holds what a program run by run_program_with_input gave back.
struct ProgramOutput {
  int exit_code = -1;  // 128 + the signal's number when a signal ended it
  std::string out;     // its standard output
  std::string err;     // its standard error
};

// Runs a host program (a host path: no drive table, no PATH search, no shell)
// with these arguments (args[0] is its name as it sees it) and this process's
// environment, with `input` on its standard input and its standard output and
// error collected, and waits for it; the break keys are its own while it runs.
// The input is put whole into an anonymous file that becomes the program's
// standard input, so that the program sees the end of its input only after all
// of it, even when this process is killed while it runs (a pipe would end
// early, and the program would act on half its input). `before_start`, when
// set, is called just before the program starts, and a non-zero result starts
// nothing; `started`, when set, is called once it runs. Returns 0 with *output,
// 1 when before_start stopped it, or -1 with errno when the program cannot be
// started.
int run_program_with_input(const std::string& host_path, const std::vector<std::string>& args,
                           const std::string& input, const std::function<int()>& before_start,
                           const std::function<void()>& started, ProgramOutput* output);

// Returns this process's environment as "NAME=value" entries.
std::vector<std::string> current_environment();

// Sets (or with a null value, removes) a variable of this process.
int set_env(const char* name, const char* value);

// Opens `text` in an editor on this process's terminal, as mail readers do. The
// text goes to a new file in the host's temporary folder ($TMPDIR, else /tmp)
// that only the user may read or write; the host's shell runs `editor` (a
// command line, such as "vi" or "emacs -nw") with the file's path as its last
// argument, on this process's standard input, output and error, with this
// process's environment; then the file is read back and removed. The break keys
// are the editor's while it runs. Returns 0 with its exit code (127 when the
// shell found no such command) and, when that is 0, *text as the editor left
// the file; or -1 with errno when the file cannot be made or read back, or the
// shell cannot be started. The editor starts with no signal blocked or ignored.
int edit_on_terminal(const std::string& editor, std::string* text, int* exit_code);

}  // namespace platform

#endif
