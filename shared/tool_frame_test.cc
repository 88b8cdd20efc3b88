/*
 * Checks the tool frame in two ways. The ToolFrameTest cases call it in this process, so they
 * share its break setting, TRDIR and the home the frame remembers, and HomeGuard resets the last
 * two. The ToolFrameExitTest cases run a probe program as a child process and compare what it
 * printed and how it ended.
 */
#include "shared/tool_frame.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "testkit/testkit.h"

namespace {

const std::string kProbe = FRAME_PROBE;
const char kMissingHome[] = "\n\n\n\n\nCould not locate ZIV!\n\n\n\n\n";

// Keeps this process's TRDIR and the frame's home as they were.
class HomeGuard {
 public:
  HomeGuard() {
    const char* old = std::getenv("TRDIR");
    had_ = old != nullptr;
    // Copies the text, since the pointer from getenv may go stale once TRDIR is set again.
    if (had_) saved_ = old;
    shared::reset_home_for_test();
  }
  ~HomeGuard() {
    // nullptr stands for a TRDIR that was unset, which had_ keeps apart from one that was set but
    // empty.
    platform::set_env("TRDIR", had_ ? saved_.c_str() : nullptr);
    shared::reset_home_for_test();
  }

 private:
  std::string saved_;
  bool had_ = false;
};

TEST(ToolFrameTest, StartSwitchesBreakCheckingOffAndRestorePutsItBack) {
  // Both settings start at values other than the frame's own (0 and 2), so the checks below fail
  // if start_frame leaves them alone.
  platform::set_break_checking(1);
  platform::set_critical_error_action(0);
  const char* name = "C:\\CORVANE\\TRTOOLS\\TRINDEX.EXE";
  shared::start_frame(name);
  EXPECT_EQ(shared::break_checking(-1), 0);
  EXPECT_EQ(platform::critical_error_action(), 2);
  shared::restore_frame();
  EXPECT_EQ(platform::get_break_checking(), 1);

  // Restoring again, with nothing saved, changes nothing.
  platform::set_break_checking(0);
  shared::restore_frame();
  EXPECT_EQ(platform::get_break_checking(), 0);
}

TEST(ToolFrameTest, BreakCheckingReadsAndSets) {
  // An argument of 0 or 1 sets and answers -1; an argument of -1 changes nothing and answers the
  // current setting.
  EXPECT_EQ(shared::break_checking(1), -1);
  EXPECT_EQ(shared::break_checking(-1), 1);
  EXPECT_EQ(shared::break_checking(0), -1);
  EXPECT_EQ(shared::break_checking(-1), 0);
}

TEST(ToolFrameTest, LocateHomeReadsTrdirOnceAndFormsTheJoinedPath) {
  HomeGuard guard;
  // locate_home forms the joined path, so it is null before that call; the guard's reset ensures
  // this after earlier tests.
  EXPECT_EQ(shared::joined_path(), nullptr);
  platform::set_env("TRDIR", "C:\\CORVANE");
  EXPECT_STREQ(shared::locate_home(), "C:\\CORVANE");
  ASSERT_NE(shared::joined_path(), nullptr);
  EXPECT_STREQ(shared::joined_path(), "C:\\CORVANE\\JOINED.TXT");

  platform::set_env("TRDIR", "D:\\OTHER");
  EXPECT_STREQ(shared::locate_home(), "C:\\CORVANE");
  EXPECT_STREQ(shared::joined_path(), "C:\\CORVANE\\JOINED.TXT");
}

TEST(ToolFrameTest, EverySpellingOfAHomeGivesOneHomeText) {
  struct Case {
    const char* trdir;
    const char* home;
    const char* joined;
  };
  const Case cases[] = {
      {"C:\\CORVANE", "C:\\CORVANE", "C:\\CORVANE\\JOINED.TXT"},
      {"c:\\corvane", "C:\\CORVANE", "C:\\CORVANE\\JOINED.TXT"},
      {"C:/CORVANE", "C:\\CORVANE", "C:\\CORVANE\\JOINED.TXT"},
      {"C:CORVANE", "C:\\CORVANE", "C:\\CORVANE\\JOINED.TXT"},
      {"C:\\CORVANE\\", "C:\\CORVANE", "C:\\CORVANE\\JOINED.TXT"},
      {"C:\\\\home//me\\", "C:\\HOME\\ME", "C:\\HOME\\ME\\JOINED.TXT"},
      {"\\corvane", "\\CORVANE", "\\CORVANE\\JOINED.TXT"},
      {"C:\\", "C:\\", "C:\\JOINED.TXT"},
      {"C:", "C:", "C:\\JOINED.TXT"},
      {"", "", "\\JOINED.TXT"},
  };
  for (const Case& c : cases) {
    // Each row needs its own guard: without the reset, the first row's home would answer for all
    // the others.
    HomeGuard guard;
    platform::set_env("TRDIR", c.trdir);
    EXPECT_STREQ(shared::locate_home(), c.home) << c.trdir;
    EXPECT_STREQ(shared::joined_path(), c.joined) << c.trdir;
  }
}

// Without TRDIR in the environment the home comes from the configuration file,
// and the environment's TRDIR wins over it.
TEST(ToolFrameExitTest, TakesTheHomeFromTheConfigurationFileUnlessTheEnvironmentHasOne) {
  testkit::ScratchWorld world;
  testkit::ScratchWorld::write(world.config_file(), "# mine\nTRDIR = c:/from/file/\n");
  platform::HostRun from_file = testkit::run(kProbe, {kProbe, "home"}, {});
  EXPECT_EQ(from_file.out, "home=C:\\FROM\\FILE joined=C:\\FROM\\FILE\\JOINED.TXT\n");
  EXPECT_EQ(from_file.exit_code, 0);
  EXPECT_EQ(from_file.err, "");
  platform::HostRun from_env = testkit::run(kProbe, {kProbe, "home"}, {"TRDIR=C:\\ENV"});
  EXPECT_EQ(from_env.out, "home=C:\\ENV joined=C:\\ENV\\JOINED.TXT\n");
}

struct ExitCase {
  const char* what;
  std::vector<std::string> args;
  std::vector<std::string> env;
  std::string expected_out;
  int expected_exit;
};

TEST(ToolFrameExitTest, ExitsAsARealProcess) {
  // A system configuration file could supply a home, and the missing TRDIR row would then not exit
  // with 55.
  if (testkit::system_config_present()) GTEST_SKIP() << "a system configuration file is there";
  // "C:\" and 62 letters make exactly 65 characters, the longest home taken; home66 is one over
  // and must be refused.
  const std::string home65 = "C:\\" + std::string(62, 'H');
  const std::string home66 = home65 + "H";
  const ExitCase cases[] = {
      {"missing TRDIR", {"home"}, {}, kMissingHome, 55},
      {"TRDIR over 65 characters",
       {"home"},
       {"TRDIR=" + home66},
       "TRDIR is longer than 65 characters: " + home66 + "\n",
       55},
      {"TRDIR of 65 characters",
       {"home"},
       {"TRDIR=" + home65},
       "home=" + home65 + " joined=" + home65 + "\\JOINED.TXT\n",
       0},
      {"status code and errno",
       {"status", "128", "28"},
       {},
       "working\nTRSYSERROR," + kProbe + ",128,28\n",
       0},
      {"negative second value, code unsigned",
       {"status", "40000", "-1"},
       {},
       "working\nTRSYSERROR," + kProbe + ",40000,-1\n",
       0},
      {"code 0 prints nothing", {"status", "0", "5"}, {}, "working\n", 0},
      {"no program name", {"anonymous", "12", "2"}, {}, "TRSYSERROR,,12,2\n", 0},
      {"Ctrl-C counted, not acted on", {"raise", "3"}, {}, "breaks=3\n", 0},
      // After restore_frame, SIGINT is handled as before the frame: it ends the
      // process (128 + SIGINT).
      {"earlier SIGINT handling restored", {"release"}, {}, "breaks=1\n", 130},
  };
  for (const ExitCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> argv = {kProbe};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    platform::HostRun run = testkit::run(kProbe, argv, c.env);
    EXPECT_TRUE(testkit::same_bytes(c.expected_out, run.out));
    EXPECT_EQ(run.exit_code, c.expected_exit);
    // Only the missing home has a host hint, on standard error.
    if (c.expected_out == kMissingHome) {
      EXPECT_TRUE(run.err.starts_with("TRDIR is not set: it names the home directory")) << run.err;
      EXPECT_NE(run.err.find(platform::system_config_path()), std::string::npos) << run.err;
    } else {
      EXPECT_EQ(run.err, "");
    }
  }
}

TEST(ToolFrameExitTest, BreakKeysSentToARunningToolAreCounted) {
  testkit::ScratchWorld world;
  // The signals must wait for this file: a shell without job control starts background commands
  // with SIGINT and SIGQUIT ignored, so an early one would go uncounted. The loop gives up after
  // 3000 naps of 0.01 s, about 30 seconds.
  const std::string ready = world.root() + "/ready";
  // The probe signals that its frame is in place, is sent Ctrl-C and
  // Ctrl-Break, and must then end normally with both counted.
  const std::string script =
      "\"$0\" wait \"$1\" 2 & p=$!\n"
      "n=0\n"
      "while [ ! -e \"$1\" ] && [ $n -lt 3000 ]; do sleep 0.01; n=$((n+1)); done\n"
      "kill -INT $p\n"
      "kill -QUIT $p\n"
      "wait $p\n";
  // sh -c takes the word after the script as $0 and the next as $1. The script ends with wait, so
  // the shell's exit code is the probe's.
  platform::HostRun run =
      testkit::run("/bin/sh", {"sh", "-c", script, kProbe, ready}, {"PATH=/usr/bin:/bin"});
  EXPECT_TRUE(testkit::same_bytes("breaks=2\n", run.out));
  EXPECT_EQ(run.exit_code, 0);
}

}  // namespace
