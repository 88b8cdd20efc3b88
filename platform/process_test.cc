#include "platform/process.h"
#include "platform/console.h"
#include "platform/host_process.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/stream.h"
#include "testkit/testkit.h"

namespace {

// Puts a variable of this process back as it was when the test ends.
class SavedVariable {
 public:
  explicit SavedVariable(const char* name) : name_(name) {
    if (const char* v = std::getenv(name)) {
      had_ = true;
      value_ = v;
    }
  }
  ~SavedVariable() { platform::set_env(name_.c_str(), had_ ? value_.c_str() : nullptr); }

 private:
  std::string name_;
  std::string value_;
  bool had_ = false;
};

TEST(Environment, SetAndRemoveAreSeenInCurrentEnvironment) {
  ASSERT_EQ(platform::set_env("CORVANE_PROCESS_TEST", "a=b;c"), 0);
  EXPECT_STREQ(std::getenv("CORVANE_PROCESS_TEST"), "a=b;c");
  std::vector<std::string> env = platform::current_environment();
  EXPECT_NE(std::find(env.begin(), env.end(), "CORVANE_PROCESS_TEST=a=b;c"), env.end());

  ASSERT_EQ(platform::set_env("CORVANE_PROCESS_TEST", nullptr), 0);
  EXPECT_EQ(std::getenv("CORVANE_PROCESS_TEST"), nullptr);
  env = platform::current_environment();
  EXPECT_EQ(
      std::find_if(env.begin(), env.end(),
                   [](const std::string& e) { return e.rfind("CORVANE_PROCESS_TEST=", 0) == 0; }),
      env.end());

  errno = 0;
  EXPECT_EQ(platform::set_env("BAD=NAME", "x"), -1);
  EXPECT_EQ(errno, EINVAL);
  EXPECT_EQ(platform::set_env("", "x"), -1);
}

// A host program gets no TRDRIVES of its own, because it is not a DOS program.
TEST(RunHostProgram, ChildGetsExactlyTheGivenEnvironment) {
  SavedVariable saved("TRDRIVES");
  platform::set_env("TRDRIVES", "C=/tmp");
  platform::HostRun run;
  ASSERT_EQ(platform::run_host_program("/usr/bin/env", {"env"}, {"A=1", "B=two words"}, "", &run),
            0);
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.out, "A=1\nB=two words\n");
}

TEST(RunHostProgram, FeedsInputAndSeparatesOutputFromErrors) {
  platform::HostRun run;
  ASSERT_EQ(platform::run_host_program("/bin/sh", {"sh", "-c", "tr a-z A-Z; echo oops >&2; exit 3"},
                                       {}, "hello\nworld\n", &run),
            0);
  EXPECT_EQ(run.exit_code, 3);
  EXPECT_EQ(run.out, "HELLO\nWORLD\n");
  EXPECT_EQ(run.err, "oops\n");
}

// Runs a pager: it gets the shell's command line, the text on its standard
// input, and this process's environment.
TEST(RunShellCommand, FeedsTheTextToTheCommandLine) {
  char dir[] = "/tmp/corvane-shell-XXXXXX";
  ASSERT_NE(::mkdtemp(dir), nullptr);
  SavedVariable saved("CORVANE_SHELL_TEST");
  platform::set_env("CORVANE_SHELL_TEST", "seen");
  const std::string out = std::string(dir) + "/out";
  int code = -1;
  std::string text(200000, 'x');
  text += "\nend\n";
  ASSERT_EQ(platform::run_shell_command(
                "tail -n 1 > '" + out + "'; echo $CORVANE_SHELL_TEST >> '" + out + "'; exit 4",
                text, &code),
            0);
  EXPECT_EQ(code, 4);
  std::ifstream file(out);
  std::string got((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  EXPECT_EQ(got, "end\nseen\n");
  std::remove(out.c_str());
  ::rmdir(dir);
}

// Sends several megabytes each way: a runner that fed all input before reading
// would hang with both pipes full.
TEST(RunHostProgram, LargeInputAndOutputDoNotDeadlock) {
  std::string input;
  for (int i = 0; i < 200000; ++i) input += "line " + std::to_string(i) + "\n";
  platform::HostRun run;
  ASSERT_EQ(platform::run_host_program("/bin/sh", {"sh", "-c", "cat; cat /dev/null >&2"}, {}, input,
                                       &run),
            0);
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.out.size(), input.size());
  EXPECT_TRUE(run.out == input);

  ASSERT_EQ(platform::run_host_program(
                "/bin/sh", {"sh", "-c", "head -c 3000000 /dev/zero >&2; echo done"}, {}, "", &run),
            0);
  EXPECT_EQ(run.err.size(), 3000000u);
  EXPECT_EQ(run.out, "done\n");
}

// A child that exits without reading must not kill the runner with SIGPIPE.
TEST(RunHostProgram, ChildThatIgnoresInputDoesNotBreakTheRunner) {
  std::string input(4 << 20, 'x');
  platform::HostRun run;
  ASSERT_EQ(platform::run_host_program("/bin/sh", {"sh", "-c", "exit 0"}, {}, input, &run), 0);
  EXPECT_EQ(run.exit_code, 0);
}

TEST(RunHostProgram, SignalEndsGiveOneHundredTwentyEightPlusSignal) {
  platform::HostRun run;
  ASSERT_EQ(platform::run_host_program("/bin/sh", {"sh", "-c", "kill -TERM $$"}, {}, "", &run), 0);
  EXPECT_EQ(run.exit_code, 128 + 15);
}

TEST(RunHostProgram, ProgramThatCannotStartIsAnErrorNotAnExitCode) {
  platform::HostRun run;
  errno = 0;
  EXPECT_EQ(platform::run_host_program("/nonexistent/program", {"x"}, {}, "", &run), -1);
  EXPECT_EQ(errno, ENOENT);
  errno = 0;
  EXPECT_EQ(platform::run_host_program("/etc/passwd", {"x"}, {}, "", &run), -1);
  EXPECT_EQ(errno, EACCES);
  // A program that really exits 127 is still a run.
  ASSERT_EQ(platform::run_host_program("/bin/sh", {"sh", "-c", "exit 127"}, {}, "", &run), 0);
  EXPECT_EQ(run.exit_code, 127);
}

// Writes a program file through the DOS layer, as the installer copies one: the
// .EXE / .COM name is what makes it executable.
void write_program(const char* dos_path, const std::string& bytes) {
  platform::Stream out;
  ASSERT_EQ(out.open(dos_path, "wb"), 0) << dos_path;
  ASSERT_EQ(out.write(bytes.data(), bytes.size()), bytes.size());
  ASSERT_EQ(out.close(), 0);
}

std::string script(const std::string& body) { return "#!/bin/sh\n" + body + "\n"; }

std::string host_file_bytes(const char* host_path) {
  return testkit::ScratchWorld::read(host_path);
}

// Runs `body` in a forked copy of this process with its standard output
// collected, and returns the raw wait status. This keeps replace_process and
// signal experiments away from the test runner itself.
int run_forked(const std::function<void()>& body, std::string* out) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  std::fflush(stdout);
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    dup2(fds[1], 1);
    close(fds[1]);
    body();
    std::fflush(stdout);
    _exit(0);
  }
  close(fds[1]);
  out->clear();
  char buf[4096];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR)) {
    if (n > 0) out->append(buf, static_cast<std::size_t>(n));
  }
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

class ProgramTest : public ::testing::Test {
 protected:
  testkit::ScratchWorld world_{"C"};
};

TEST_F(ProgramTest, FindProgramTriesComThenExe) {
  write_program("C:\\BOTH.COM", script("exit 3"));
  write_program("C:\\BOTH.EXE", script("exit 5"));
  write_program("C:\\ONLY.EXE", script("exit 0"));
  testkit::ScratchWorld::write(world_.host('C', "lower.exe"), script("exit 0"));
  testkit::ScratchWorld::make_dirs(world_.host('C', "DIR.EXE"));
  testkit::ScratchWorld::make_dirs(world_.host('C', "SUB.D"));
  write_program("C:\\SUB.D\\TOOL.EXE", script("exit 0"));
  struct Case {
    const char* name;
    const char* found;  // nullptr: not found
  } cases[] = {
      {"C:\\BOTH", "C:\\BOTH.COM"},
      {"C:\\ONLY", "C:\\ONLY.EXE"},
      {"C:\\LOWER", "C:\\LOWER.EXE"},              // host name in lower case
      {"C:\\BOTH.EXE", "C:\\BOTH.EXE"},            // an extension is taken as is
      {"C:\\SUB.D\\TOOL", "C:\\SUB.D\\TOOL.EXE"},  // a dot in a folder is no extension
      {"C:/ONLY", "C:/ONLY.EXE"},
      {"C:\\NONE", nullptr},
      {"C:\\NONE.EXE", nullptr},
      {"C:\\DIR.EXE", nullptr},  // a folder is no program
      {"C:\\DIR", nullptr},
      {"Q:\\ONLY", nullptr},  // drive not listed
  };
  for (const Case& c : cases) {
    std::string found = "unchanged";
    errno = 0;
    int result = platform::find_program(c.name, &found);
    if (c.found == nullptr) {
      EXPECT_EQ(result, -1) << c.name;
      EXPECT_EQ(errno, ENOENT) << c.name;
    } else {
      EXPECT_EQ(result, 0) << c.name;
      EXPECT_EQ(found, c.found) << c.name;
    }
  }

  int code = -1;
  ASSERT_EQ(platform::spawn_and_wait("C:\\BOTH", {"BOTH"}, {}, &code), 0);
  EXPECT_EQ(code, 3);
  ASSERT_EQ(platform::remove_file("C:\\BOTH.COM"), 0);
  ASSERT_EQ(platform::spawn_and_wait("C:\\BOTH", {"BOTH"}, {}, &code), 0);
  EXPECT_EQ(code, 5);
}

// The drive table travels with a DOS child, after its own variables, but
// only when this process has one and the child was not given its own.
TEST_F(ProgramTest, ChildGetsExactlyItsEnvironmentPlusTheDriveTable) {
  write_program("C:\\ENV.EXE", host_file_bytes("/usr/bin/env"));
  std::string drives = world_.drives();
  // The user's HOME and XDG_CONFIG_HOME go along when the environment given
  // lacks them (the world sets the latter; this test sets the former).
  const char* had_home = std::getenv("HOME");
  std::string saved_home = had_home != nullptr ? had_home : "";
  platform::set_env("HOME", "/home/me");
  const std::string user = "HOME=/home/me\nXDG_CONFIG_HOME=" + world_.config_home() + "\n";
  std::vector<std::string> env = {"PATH=C:\\CORVANE\\TRTOOLS", "TRDIR=C:\\CORVANE"};
  int code = -1;
  std::string out;

  ASSERT_EQ(platform::spawn_and_wait("C:\\ENV", {"ENV"}, env, &code, &out), 0);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(out,
            "PATH=C:\\CORVANE\\TRTOOLS\nTRDIR=C:\\CORVANE\n" + user + "TRDRIVES=" + drives + "\n");

  ASSERT_EQ(
      platform::spawn_and_wait("C:\\ENV", {"ENV"}, {"TRDRIVES=C=/", "A=1", "HOME=/h"}, &code, &out),
      0);
  EXPECT_EQ(out, "TRDRIVES=C=/\nA=1\nHOME=/h\nXDG_CONFIG_HOME=" + world_.config_home() + "\n");

  // The drive table stays loaded when the variable goes away; a table of
  // the configuration file travels as the environment's would, for a child
  // that is given no HOME to find the file with.
  ASSERT_EQ(platform::set_env("TRDRIVES", nullptr), 0);
  int result = testkit::system_config_present()
                   ? 0
                   : platform::spawn_and_wait("C:\\ENV", {"ENV"}, env, &code, &out);
  std::string without = out;
  testkit::ScratchWorld::write(world_.config_file(), "TRDRIVES=C=/from/the/file\n");
  int configured = platform::spawn_and_wait("C:\\ENV", {"ENV"}, env, &code, &out);
  platform::set_env("TRDRIVES", drives.c_str());
  ASSERT_EQ(result, 0);
  if (!testkit::system_config_present()) {
    EXPECT_EQ(without, "PATH=C:\\CORVANE\\TRTOOLS\nTRDIR=C:\\CORVANE\n" + user);
  }
  ASSERT_EQ(configured, 0);
  EXPECT_EQ(
      out, "PATH=C:\\CORVANE\\TRTOOLS\nTRDIR=C:\\CORVANE\n" + user + "TRDRIVES=C=/from/the/file\n");
  platform::set_env("HOME", had_home != nullptr ? saved_home.c_str() : nullptr);

  ASSERT_EQ(platform::spawn_and_wait("C:\\ENV", {"ENV"}, {}, &code, &out), 0);
  const char* home = std::getenv("HOME");
  EXPECT_EQ(out, (home != nullptr ? "HOME=" + std::string(home) + "\n" : std::string()) +
                     "XDG_CONFIG_HOME=" + world_.config_home() + "\nTRDRIVES=" + drives + "\n");
}

TEST_F(ProgramTest, ExitCodesArgumentsAndOutput) {
  write_program("C:\\ARGS.COM", script("printf '%s|' \"$0\" \"$@\"; exit 7"));
  write_program("C:\\KILLED.EXE", script("kill -TERM $$"));
  write_program("C:\\TRUE.EXE", host_file_bytes("/bin/true"));
  int code = -1;
  std::string out = "old";
  ASSERT_EQ(platform::spawn_and_wait("C:\\ARGS.COM", {"C:\\ARGS", "VEQ_NAME:", "two words"}, {},
                                     &code, &out),
            0);
  EXPECT_EQ(code, 7);
  // A script sees its host path as $0; the arguments arrive unchanged.
  EXPECT_EQ(out, world_.host('C', "ARGS.COM") + "|VEQ_NAME:|two words|");

  ASSERT_EQ(platform::spawn_and_wait("C:\\KILLED", {"KILLED"}, {}, &code), 0);
  EXPECT_EQ(code, 128 + SIGTERM);

  code = -1;
  ASSERT_EQ(platform::spawn_and_wait("C:\\TRUE", {"TRUE"}, {}, &code), 0);
  EXPECT_EQ(code, 0);
}

TEST_F(ProgramTest, ProgramThatCannotBeStartedIsMinusOne) {
  // The host wrote this, not the DOS layer, so it has no execute bits.
  testkit::ScratchWorld::write(world_.host('C', "PLAIN.EXE"), script("exit 0"));
  write_program("C:\\GARBAGE.EXE", "not a program\n");
  write_program("C:\\EXITS.EXE", script("exit 127"));
  struct Case {
    const char* program;
    int error;
  } cases[] = {
      {"C:\\MISSING", ENOENT},
      {"C:\\MISSING.EXE", ENOENT},
      {"C:\\PLAIN", EACCES},
      {"C:\\GARBAGE", ENOEXEC},
  };
  for (const Case& c : cases) {
    int code = 55;
    errno = 0;
    EXPECT_EQ(platform::spawn_and_wait(c.program, {c.program}, {}, &code), -1) << c.program;
    EXPECT_EQ(errno, c.error) << c.program;
    EXPECT_EQ(code, 55) << c.program;
  }
  int code = -1;
  ASSERT_EQ(platform::spawn_and_wait("C:\\EXITS", {"EXITS"}, {}, &code), 0);
  EXPECT_EQ(code, 127);
}

// Data written to a stream but not yet flushed must be in the file when
// the child looks at it.
TEST_F(ProgramTest, PendingStreamOutputIsFlushedBeforeTheChildStarts) {
  write_program("C:\\CAT.EXE", host_file_bytes("/bin/cat"));
  platform::Stream pending;
  ASSERT_EQ(pending.open("C:\\NOTES.TXT", "w"), 0);
  ASSERT_GT(pending.puts("written before the child\n"), -1);
  int code = -1;
  std::string out;
  ASSERT_EQ(
      platform::spawn_and_wait("C:\\CAT", {"CAT", world_.host('C', "NOTES.TXT")}, {}, &code, &out),
      0);
  EXPECT_TRUE(testkit::same_bytes("written before the child\r\n", out));
}

// While a DOS child runs the parent does not, so a Ctrl-C typed meanwhile is
// the child's, and the parent's own handling of it is back afterwards.
TEST_F(ProgramTest, BreakKeysDuringTheChildDoNotEndTheParent) {
  write_program("C:\\HITCTRLC.EXE", script("kill -INT $PPID; kill -QUIT $PPID; exit 4"));
  std::string out;
  int status = run_forked(
      [] {
        signal(SIGINT, SIG_DFL);
        signal(SIGQUIT, SIG_DFL);
        int code = -1;
        if (platform::spawn_and_wait("C:\\HITCTRLC", {"HITCTRLC"}, {}, &code) != 0) _exit(90);
        struct sigaction now {};
        sigaction(SIGINT, nullptr, &now);
        if (now.sa_handler != SIG_DFL) _exit(91);
        _exit(code);
      },
      &out);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal "
                                 << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  EXPECT_EQ(WEXITSTATUS(status), 4);
}

// A parent that counts the keys answers them itself: the child starts with them
// ignored, so a key pressed before it sets up its own handling (the whole
// terminal's process group gets it) does not end it.
TEST_F(ProgramTest, AChildOfAParentThatCountsTheKeysIsNotEndedByThem) {
  write_program("C:\\SELFINT.EXE", script("kill -INT $$; kill -QUIT $$; exit 5"));
  std::string out;
  int status = run_forked(
      [] {
        platform::catch_interrupt_key();
        platform::catch_break_key();
        int code = -1;
        if (platform::spawn_and_wait("C:\\SELFINT", {"SELFINT"}, {}, &code) != 0) _exit(90);
        _exit(code);
      },
      &out);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal "
                                 << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  EXPECT_EQ(WEXITSTATUS(status), 5);
}

// The input is a whole file, not a pipe: a program whose caller is killed while
// it runs still reads all of its input, and only then sees its end.
TEST(RunProgramWithInput, GivesTheInputWholeAndCollectsBothOutputs) {
  std::string input;
  for (int i = 0; i < 100000; ++i) input += "line " + std::to_string(i) + "\r\n";
  std::vector<std::string> calls;
  platform::ProgramOutput output;
  ASSERT_EQ(platform::run_program_with_input(
                "/bin/sh", {"sh", "-c", "cat; echo \"said $1\" >&2; exit 3", "sh", "this"}, input,
                [&] { return calls.push_back("before_start"), 0; },
                [&] { calls.push_back("started"); }, &output),
            0);
  EXPECT_EQ(output.exit_code, 3);
  EXPECT_TRUE(output.out == input);
  EXPECT_EQ(output.err, "said this\n");
  EXPECT_EQ(calls, (std::vector<std::string>{"before_start", "started"}));
}

TEST(RunProgramWithInput, ABeforeStartThatSaysNoOrAMissingProgramRunsNothing) {
  char dir[] = "/tmp/corvane-input-XXXXXX";
  ASSERT_NE(::mkdtemp(dir), nullptr);
  const std::string marker = std::string(dir) + "/ran";
  bool started = false;
  platform::ProgramOutput output;
  EXPECT_EQ(platform::run_program_with_input(
                "/bin/sh", {"sh", "-c", "touch '" + marker + "'"}, "text", [] { return 1; },
                [&] { started = true; }, &output),
            1);
  errno = 0;
  EXPECT_EQ(
      platform::run_program_with_input(
          "/nonexistent/sendmail", {"sendmail"}, "text", nullptr, [&] { started = true; }, &output),
      -1);
  EXPECT_EQ(errno, ENOENT);
  EXPECT_FALSE(started);
  EXPECT_FALSE(std::filesystem::exists(marker));
  ::rmdir(dir);
}

TEST(RunProgramWithInput, TheProgramGetsAllItsInputWhenTheCallerIsKilled) {
  char dir[] = "/tmp/corvane-input-XXXXXX";
  ASSERT_NE(::mkdtemp(dir), nullptr);
  const std::string out = std::string(dir) + "/out";
  std::string input(3 << 20, 'x');
  input += "end\n";
  std::string ignored;
  int status = run_forked(
      [&] {
        platform::ProgramOutput output;
        platform::run_program_with_input(
            "/bin/sh",
            {"sh", "-c",
             "sleep 0.2; cat > '" + out + ".part'; mv '" + out + ".part' '" + out + "'"},
            input, nullptr, [] { ::kill(::getpid(), SIGKILL); }, &output);
        _exit(90);
      },
      &ignored);
  ASSERT_TRUE(WIFSIGNALED(status));
  for (int i = 0; i < 500 && !std::filesystem::exists(out); ++i) ::usleep(10000);
  EXPECT_TRUE(host_file_bytes(out.c_str()) == input);
  std::filesystem::remove_all(dir);
}

// While the program runs the break keys are its own, as with the shell's.
TEST(RunProgramWithInput, BreakKeysDuringTheProgramDoNotEndTheCaller) {
  std::string out;
  int status = run_forked(
      [] {
        signal(SIGINT, SIG_DFL);
        signal(SIGQUIT, SIG_DFL);
        platform::ProgramOutput output;
        if (platform::run_program_with_input(
                "/bin/sh", {"sh", "-c", "kill -INT $PPID; kill -QUIT $PPID; exit 6"}, "", nullptr,
                nullptr, &output) != 0) {
          _exit(90);
        }
        _exit(output.exit_code);
      },
      &out);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal "
                                 << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  EXPECT_EQ(WEXITSTATUS(status), 6);
}

// With descriptors 0 and 2 closed the pipes get those numbers; the child
// must still find its input and output where they belong.
TEST(RunHostProgram, WorksWhenThisProcessHasStandardDescriptorsClosed) {
  std::string out;
  int status = run_forked(
      [] {
        close(0);
        close(2);
        platform::HostRun run;
        if (platform::run_host_program("/bin/sh", {"sh", "-c", "cat; echo e >&2"}, {}, "abc",
                                       &run) != 0)
          _exit(90);
        std::printf("%d|%s|%s", run.exit_code, run.out.c_str(), run.err.c_str());
      },
      &out);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(out, "0|abc|e\n");
}

TEST_F(ProgramTest, ReplaceProcessRunsTheProgramInThisProcess) {
  write_program("C:\\ENV.EXE", host_file_bytes("/usr/bin/env"));
  std::string out;
  int status = run_forked(
      [] {
        std::printf("before ");  // still buffered: must come out once, first
        platform::replace_process("C:\\ENV", {"ENV"}, {"TRDIR=C:\\CORVANE"});
        std::printf("replace failed");
      },
      &out);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  const char* home = std::getenv("HOME");
  EXPECT_EQ(out, "before TRDIR=C:\\CORVANE\n" +
                     (home != nullptr ? "HOME=" + std::string(home) + "\n" : std::string()) +
                     "XDG_CONFIG_HOME=" + world_.config_home() + "\nTRDRIVES=" + world_.drives() +
                     "\n");

  errno = 0;
  EXPECT_EQ(platform::replace_process("C:\\NONE", {"NONE"}, {}), -1);
  EXPECT_EQ(errno, ENOENT);
  testkit::ScratchWorld::write(world_.host('C', "PLAIN.EXE"), script("exit 0"));
  errno = 0;
  EXPECT_EQ(platform::replace_process("C:\\PLAIN.EXE", {"PLAIN"}, {}), -1);
  EXPECT_EQ(errno, EACCES);
}

}  // namespace
