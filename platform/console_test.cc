#include "platform/console.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <csignal>
#include <cstdlib>

#include <cerrno>
#include <cstdint>
#include <filesystem>

#include "platform/files.h"
#include "platform/host_process.h"
#include "platform/process.h"
#include "testkit/testkit.h"

namespace {

// Does nothing; its address is what matters, being distinct from both SIG_DFL and SIG_IGN when
// dispositions are compared.
void note_signal(int) {}

// Installs a known disposition so that the test can see it come back.
void set_disposition(int sig, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  ASSERT_EQ(sigaction(sig, &action, nullptr), 0);
}

// Returns the handler now installed for the signal. A null new action makes sigaction report
// without changing anything.
void (*disposition(int sig))(int) {
  struct sigaction now {};
  sigaction(sig, nullptr, &now);
  return now.sa_handler;
}

TEST(BreakKeys, CaughtKeysAreCountedAndTheEarlierDispositionComesBack) {
  set_disposition(SIGINT, note_signal);
  set_disposition(SIGQUIT, SIG_IGN);

  platform::catch_interrupt_key();
  platform::catch_interrupt_key();  // a second catch keeps the first saved disposition
  platform::catch_break_key();
  unsigned short before = platform::break_events();
  ASSERT_EQ(raise(SIGINT), 0);
  ASSERT_EQ(raise(SIGQUIT), 0);
  ASSERT_EQ(kill(getpid(), SIGINT), 0);
  EXPECT_EQ(static_cast<unsigned short>(platform::break_events() - before), 3);

  platform::release_interrupt_key();
  platform::release_break_key();
  EXPECT_EQ(disposition(SIGINT), note_signal);
  EXPECT_EQ(disposition(SIGQUIT), SIG_IGN);
  // Released keys are no longer counted.
  before = platform::break_events();
  ASSERT_EQ(raise(SIGINT), 0);
  EXPECT_EQ(platform::break_events(), before);

  platform::release_interrupt_key();  // releasing twice changes nothing
  EXPECT_EQ(disposition(SIGINT), note_signal);
  set_disposition(SIGINT, SIG_DFL);
  set_disposition(SIGQUIT, SIG_DFL);
}

// A key pressed while the program waits in a read must not end the read.
TEST(BreakKeys, InterruptedReadGoesOn) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  platform::catch_interrupt_key();
  unsigned short before = platform::break_events();
  pid_t pid = fork();
  if (pid == 0) {
    usleep(100000);
    kill(getppid(), SIGINT);
    usleep(100000);
    ssize_t ignored = write(fds[1], "x", 1);
    (void)ignored;
    _exit(0);
  }
  close(fds[1]);
  char c = 0;
  ssize_t n = read(fds[0], &c, 1);
  int read_errno = errno;
  waitpid(pid, nullptr, 0);
  close(fds[0]);
  platform::release_interrupt_key();
  EXPECT_EQ(n, 1) << "errno " << read_errno;
  EXPECT_EQ(c, 'x');
  EXPECT_EQ(static_cast<unsigned short>(platform::break_events() - before), 1);
}

// Puts a pseudo-terminal on standard input for the test's lifetime.
class TerminalInput : public ::testing::Test {
 protected:
  void SetUp() override {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    // A skip leaves SetUp early but TearDown still runs, which is why the descriptors start at -1
    // and are tested before closing.
    if (master_ < 0) GTEST_SKIP() << "no pseudo-terminals on this machine";
    ASSERT_EQ(grantpt(master_), 0);
    ASSERT_EQ(unlockpt(master_), 0);
    slave_ = open(ptsname(master_), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(slave_, 0);
    // The copy is numbered 3 or higher, clear of the standard descriptors, and is closed on exec.
    saved_stdin_ = fcntl(0, F_DUPFD_CLOEXEC, 3);
    ASSERT_GE(saved_stdin_, 0);
    ASSERT_EQ(dup2(slave_, 0), 0);
  }
  void TearDown() override {
    if (saved_stdin_ >= 0) {
      dup2(saved_stdin_, 0);
      close(saved_stdin_);
    }
    if (slave_ >= 0) close(slave_);
    if (master_ >= 0) close(master_);
  }
  bool echo_on() {
    struct termios t {};
    EXPECT_EQ(tcgetattr(0, &t), 0);
    return (t.c_lflag & ECHO) != 0;
  }

  int master_ = -1;
  int slave_ = -1;
  int saved_stdin_ = -1;
};

TEST_F(TerminalInput, EchoGoesOffAndComesBackAsItWas) {
  ASSERT_TRUE(platform::input_is_terminal());
  ASSERT_TRUE(echo_on());
  struct termios original {};
  ASSERT_EQ(tcgetattr(0, &original), 0);

  EXPECT_TRUE(platform::set_input_echo(false));
  EXPECT_FALSE(echo_on());
  EXPECT_FALSE(platform::set_input_echo(false));  // already off: nothing changes
  EXPECT_TRUE(platform::set_input_echo(true));
  EXPECT_TRUE(echo_on());
  EXPECT_FALSE(platform::set_input_echo(true));

  struct termios now {};
  ASSERT_EQ(tcgetattr(0, &now), 0);
  EXPECT_EQ(now.c_lflag, original.c_lflag);
}

TEST_F(TerminalInput, AKeyThatEndsTheProgramWhileEchoIsOffGivesTheTerminalBack) {
  ASSERT_TRUE(echo_on());
  EXPECT_EXIT(
      {
        platform::set_input_echo(false);
        std::raise(SIGINT);
        std::exit(0);  // not reached: the interrupt still ends the program
      },
      ::testing::KilledBySignal(SIGINT), "");
  EXPECT_TRUE(echo_on());
}

TEST_F(TerminalInput, FlushKeyboardDiscardsTypedAhead) {
  ASSERT_EQ(write(master_, "typed ahead\n", 12), 12);
  struct pollfd waiting = {0, POLLIN, 0};
  ASSERT_EQ(poll(&waiting, 1, 1000), 1);  // the line has reached the terminal
  platform::flush_keyboard();
  waiting.revents = 0;
  EXPECT_EQ(poll(&waiting, 1, 0), 0);
}

TEST(KeyboardWithoutTerminal, PipeInputIsLeftAlone) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  int saved = fcntl(0, F_DUPFD_CLOEXEC, 3);
  ASSERT_GE(saved, 0);
  ASSERT_EQ(dup2(fds[0], 0), 0);
  ASSERT_EQ(write(fds[1], "y\n", 2), 2);
  bool terminal = platform::input_is_terminal();
  bool echo_changed = platform::set_input_echo(false);
  platform::flush_keyboard();
  char buf[4] = {};
  ssize_t n = read(0, buf, sizeof buf);
  dup2(saved, 0);
  close(saved);
  close(fds[0]);
  close(fds[1]);
  EXPECT_FALSE(terminal);
  EXPECT_FALSE(echo_changed);
  EXPECT_EQ(n, 2);  // piped replies are never thrown away
}

// Checks the three DOS figures for host file systems of every size.
TEST(DiskFree, FiguresFitDosFieldsAndThirtyTwoBits) {
  constexpr std::uint64_t kMiB = 1024 * 1024;
  constexpr std::uint64_t kGiB = 1024 * kMiB;
  struct Case {
    std::uint64_t total, available;
    unsigned spc, available_clusters, total_clusters;
  } cases[] = {
      {10 * kMiB, 450000, 1, 878, 20480},
      {32 * kMiB - 512, 449999, 1, 878, 65535},  // just fits 1 sector a cluster
      {32 * kMiB, 32 * kMiB, 2, 32768, 32768},
      {512 * kMiB, 100 * kMiB, 32, 6400, 32768},
      {1 * kGiB, 100 * kMiB, 64, 3200, 32768},
      {2 * kGiB, 2 * kGiB, 64, 65535, 65535},
      {10000 * kGiB, 3000 * kGiB, 64, 65535, 65535},  // big disks show about 2 GB
      {0, 0, 1, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.total);
    platform::DiskFree f = platform::disk_free_from_bytes(c.total, c.available);
    EXPECT_EQ(f.bytes_per_sector, 512u);
    EXPECT_EQ(f.sectors_per_cluster, c.spc);
    EXPECT_EQ(f.available_clusters, c.available_clusters);
    EXPECT_EQ(f.total_clusters, c.total_clusters);
    std::uint64_t product =
        std::uint64_t{f.available_clusters} * f.sectors_per_cluster * f.bytes_per_sector;
    EXPECT_LE(product, c.available);
    EXPECT_LE(product, 0xFFFFFFFFu);
  }
}

TEST(DiskFree, ListedDriveReportsItsHostSpaceUnlistedDriveFails) {
  testkit::ScratchWorld world("CA");
  platform::DiskFree f;
  ASSERT_EQ(platform::disk_free('c', &f), 0);
  std::uint64_t host_free = std::filesystem::space(world.host('C')).available;
  std::uint64_t cluster = std::uint64_t{f.sectors_per_cluster} * f.bytes_per_sector;
  std::uint64_t product = std::uint64_t{f.available_clusters} * cluster;
  EXPECT_GT(f.total_clusters, 0u);
  EXPECT_LE(f.available_clusters, f.total_clusters);
  // Other tests write meanwhile, so a little drift is allowed.
  std::uint64_t expected = std::min<std::uint64_t>(host_free, 65535 * cluster);
  EXPECT_NEAR(static_cast<double>(product), static_cast<double>(expected), 64.0 * 1024 * 1024);
  EXPECT_EQ(platform::disk_free('A', &f), 0);

  errno = 0;
  EXPECT_EQ(platform::disk_free('Q', &f), -1);
  EXPECT_EQ(errno, ENOENT);
}

TEST(FileLockTest, HeldLockIsReportedUntilReleased) {
  testkit::ScratchWorld world("C");
  platform::FileLock first;
  ASSERT_EQ(first.acquire("C:\\tr.lck", false), 1);
  EXPECT_TRUE(first.held());
  EXPECT_TRUE(testkit::ScratchWorld::exists(world.host('C', "TR.LCK")));  // created in upper case

  {
    // flock belongs to an open file description, so a second opening of the
    // file competes as another process would.
    platform::FileLock second;
    EXPECT_EQ(second.acquire("C:\\TR.LCK", false), 0);
    EXPECT_FALSE(second.held());
    first.release();
    EXPECT_FALSE(first.held());
    EXPECT_EQ(second.acquire("C:\\TR.LCK", false), 1);
  }  // the destructor lets go
  EXPECT_EQ(first.acquire("C:\\TR.LCK", true), 1);

  // Another process sees it held as well.
  pid_t pid = fork();
  if (pid == 0) {
    platform::FileLock other;
    _exit(other.acquire("C:\\TR.LCK", false) == 0 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  // When it is shared with a program started meanwhile, the lock outlives this
  // holder's release until that program ends too.
  ASSERT_EQ(first.share_with_children(), 0);
  platform::HostChild child;
  ASSERT_EQ(child.start("/bin/sh", {"sh", "-c", "exec sleep 60"}, {}, world.host('C', "OUT")), 0);
  first.release();
  platform::FileLock after;
  EXPECT_EQ(after.acquire("C:\\TR.LCK", false), 0);
  ASSERT_EQ(child.kill(SIGKILL), 0);
  int code = 0;
  ASSERT_EQ(child.wait(&code), 0);
  EXPECT_EQ(after.acquire("C:\\TR.LCK", false), 1);

  platform::FileLock missing;
  errno = 0;
  EXPECT_EQ(missing.acquire("C:\\NO_DIR\\TR.LCK", false), -1);
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(missing.acquire("Q:\\TR.LCK", false), -1);
}

}  // namespace
