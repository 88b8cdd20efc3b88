#include "platform/process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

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
  ~SavedVariable() { dos::set_env(name_.c_str(), had_ ? value_.c_str() : nullptr); }

 private:
  std::string name_;
  std::string value_;
  bool had_ = false;
};

TEST(Environment, SetAndRemoveAreSeenInCurrentEnvironment) {
  ASSERT_EQ(dos::set_env("CORVANE_PROCESS_TEST", "a=b;c"), 0);
  EXPECT_STREQ(std::getenv("CORVANE_PROCESS_TEST"), "a=b;c");
  std::vector<std::string> env = dos::current_environment();
  EXPECT_NE(std::find(env.begin(), env.end(), "CORVANE_PROCESS_TEST=a=b;c"), env.end());

  ASSERT_EQ(dos::set_env("CORVANE_PROCESS_TEST", nullptr), 0);
  EXPECT_EQ(std::getenv("CORVANE_PROCESS_TEST"), nullptr);
  env = dos::current_environment();
  EXPECT_EQ(std::find_if(env.begin(), env.end(),
                         [](const std::string& e) { return e.rfind("CORVANE_PROCESS_TEST=", 0) == 0; }),
            env.end());

  errno = 0;
  EXPECT_EQ(dos::set_env("BAD=NAME", "x"), -1);
  EXPECT_EQ(errno, EINVAL);
  EXPECT_EQ(dos::set_env("", "x"), -1);
}

// A host program gets no TRDRIVES of its own: it is not a DOS program.
TEST(RunHostProgram, ChildGetsExactlyTheGivenEnvironment) {
  SavedVariable saved("TRDRIVES");
  dos::set_env("TRDRIVES", "C=/tmp");
  dos::HostRun run;
  ASSERT_EQ(dos::run_host_program("/usr/bin/env", {"env"}, {"A=1", "B=two words"}, "", &run), 0);
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.out, "A=1\nB=two words\n");
}

TEST(RunHostProgram, FeedsInputAndSeparatesOutputFromErrors) {
  dos::HostRun run;
  ASSERT_EQ(dos::run_host_program("/bin/sh", {"sh", "-c", "tr a-z A-Z; echo oops >&2; exit 3"},
                                  {}, "hello\nworld\n", &run),
            0);
  EXPECT_EQ(run.exit_code, 3);
  EXPECT_EQ(run.out, "HELLO\nWORLD\n");
  EXPECT_EQ(run.err, "oops\n");
}

// Several megabytes each way: a runner that fed all input before reading
// would hang with both pipes full.
TEST(RunHostProgram, LargeInputAndOutputDoNotDeadlock) {
  std::string input;
  for (int i = 0; i < 200000; ++i) input += "line " + std::to_string(i) + "\n";
  dos::HostRun run;
  ASSERT_EQ(dos::run_host_program("/bin/sh", {"sh", "-c", "cat; cat /dev/null >&2"}, {}, input, &run), 0);
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.out.size(), input.size());
  EXPECT_TRUE(run.out == input);

  ASSERT_EQ(dos::run_host_program("/bin/sh", {"sh", "-c", "head -c 3000000 /dev/zero >&2; echo done"},
                                  {}, "", &run),
            0);
  EXPECT_EQ(run.err.size(), 3000000u);
  EXPECT_EQ(run.out, "done\n");
}

// A child that exits without reading must not kill the runner with SIGPIPE.
TEST(RunHostProgram, ChildThatIgnoresInputDoesNotBreakTheRunner) {
  std::string input(4 << 20, 'x');
  dos::HostRun run;
  ASSERT_EQ(dos::run_host_program("/bin/sh", {"sh", "-c", "exit 0"}, {}, input, &run), 0);
  EXPECT_EQ(run.exit_code, 0);
}

TEST(RunHostProgram, SignalEndsGiveOneHundredTwentyEightPlusSignal) {
  dos::HostRun run;
  ASSERT_EQ(dos::run_host_program("/bin/sh", {"sh", "-c", "kill -TERM $$"}, {}, "", &run), 0);
  EXPECT_EQ(run.exit_code, 128 + 15);
}

TEST(RunHostProgram, ProgramThatCannotStartIsAnErrorNotAnExitCode) {
  dos::HostRun run;
  errno = 0;
  EXPECT_EQ(dos::run_host_program("/nonexistent/program", {"x"}, {}, "", &run), -1);
  EXPECT_EQ(errno, ENOENT);
  errno = 0;
  EXPECT_EQ(dos::run_host_program("/etc/passwd", {"x"}, {}, "", &run), -1);
  EXPECT_EQ(errno, EACCES);
  // A program that really exits 127 is still a run.
  ASSERT_EQ(dos::run_host_program("/bin/sh", {"sh", "-c", "exit 127"}, {}, "", &run), 0);
  EXPECT_EQ(run.exit_code, 127);
}

}  // namespace
