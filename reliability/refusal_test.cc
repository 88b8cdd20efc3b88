// These tests meet every refusal as a user meets it: a home that is not there
// or cannot be read, a folder the cycle writes that cannot be written, a
// directory where a file belongs, a capture that holds nothing or is not text,
// and a drive table without a drive. Each names the real cause and what to do,
// touches nothing, and leaves last evening's archive as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/process.h"
#include "reliability/cycle_world.h"
#include "testkit/testkit.h"

namespace reliability {
namespace {

namespace fs = std::filesystem;

class RefusalTest : public ::testing::Test {
 protected:
  RefusalTest() : captures_(world_.write_captures()) {}

  // Returns the environment of every run: the world's home, drives and
  // configuration folder.
  std::vector<std::string> environment(std::vector<std::string> extra = {}) const {
    auto given = [&](const std::string& prefix) {
      for (const std::string& e : extra) {
        if (e.rfind(prefix, 0) == 0) return true;
      }
      return false;
    };
    if (!given("TRDIR=")) extra.push_back("TRDIR=C:\\CORVANE");
    if (!given("TRDRIVES=")) extra.push_back("TRDRIVES=" + world_.world().drives());
    extra.push_back("XDG_CONFIG_HOME=" + world_.host("config"));
    return extra;
  }

  // Runs TARVO with arguments, as `user` when given.
  platform::HostRun tarvo(const std::vector<std::string>& args, std::vector<std::string> env = {},
                          const testkit::PlainUser* user = nullptr) const {
    std::vector<std::string> argv = {"tarvo"};
    argv.insert(argv.end(), args.begin(), args.end());
    if (user != nullptr) return user->run(testkit::bin("tarvo"), argv, environment(env));
    return testkit::run(testkit::bin("tarvo"), argv, environment(env));
  }

  // Returns every file of drive C.
  testkit::FileTree drive_c() const { return testkit::snapshot_files(world_.host()); }

  // Returns success when drive C holds the files of `before`, each with its
  // bytes, and no other but the lock file, which any run of TARVO leaves.
  ::testing::AssertionResult unchanged(const testkit::FileTree& before) const {
    std::string added;
    for (const auto& [path, bytes] : drive_c()) {
      if (before.count(path) == 0 && path != "CORVANE/TRLOCK.LCK") added += path + " is new\n";
    }
    ::testing::AssertionResult kept = testkit::kept_every_byte(before, world_.host());
    if (kept && added.empty()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << added << (kept ? "" : kept.message());
  }

  // Tries each way to meet the home: the session, the reader's forms and its
  // screen. Each must end with exit code 1 and `said` on standard error
  // (after "tarvo -r: " for the reader), having touched nothing.
  void expect_every_program_says(const std::string& said, std::vector<std::string> env = {},
                                 const testkit::PlainUser* user = nullptr) {
    const testkit::FileTree before = drive_c();
    const std::vector<std::vector<std::string>> runs = {
        captures_, {"-r", "--list"}, {"-r", "--show", "boats/charts", "1"}, {"-r"}};
    for (const auto& args : runs) {
      SCOPED_TRACE(args[0] + " " + (args.size() > 1 ? args[1] : ""));
      platform::HostRun run = tarvo(args, env, user);
      EXPECT_EQ(run.exit_code, 1) << run.out << run.err;
      const bool reader = args[0] == "-r";
      if (reader) {
        EXPECT_EQ(run.out, "");
      }
      EXPECT_NE(run.err.find((reader ? "tarvo -r: " : "") + said), std::string::npos) << run.err;
      EXPECT_TRUE(unchanged(before));
    }
  }

  CycleWorld world_;
  std::vector<std::string> captures_;
};

TEST_F(RefusalTest, AHomeThatIsNotThereIsToldByWhatIsMissing) {
  expect_every_program_says(
      "C:\\NOSUCH\\TRNEW is not there: install Corvane with INSTTR first, or set TRDIR to the "
      "home directory (" +
          world_.host("NOSUCH") + ").\n",
      {"TRDIR=C:\\NOSUCH"});
  // The folder of a listed drive is gone.
  expect_every_program_says(
      "D:\\CORVANE\\TRNEW is not there: Drive D: is the host folder /nonexistent/d, which is not "
      "there.\n",
      {"TRDIR=D:\\CORVANE", "TRDRIVES=" + world_.world().drives() + ";D=/nonexistent/d"});
  // A drive table without a drive is C=/ alone, and this is said before the
  // home.
  for (const std::string drives : {"foo", "C:/corvane", ""}) {
    SCOPED_TRACE(drives);
    expect_every_program_says(
        "C:\\CORVANE\\TRNEW is not there: TRDRIVES lists no drive, so drive C: is the host's "
        "root folder /.\nSet TRDRIVES to the drive table Corvane was installed with (INSTTR "
        "writes it to " +
            world_.host("config") + "/corvane/corvane.conf).\n",
        {"TRDRIVES=" + drives});
  }
  if (testkit::system_config_present()) return;  // it may give a drive table
  // A configuration file that gives the home but no drive table.
  testkit::ScratchWorld::write(world_.host("config/corvane/corvane.conf"), "TRDIR=C:\\CORVANE\n");
  const std::string drives = world_.world().drives();
  platform::set_env("TRDRIVES", nullptr);
  platform::HostRun list = testkit::run(testkit::bin("tarvo"), {"tarvo", "-r", "--list"},
                                        {"XDG_CONFIG_HOME=" + world_.host("config")});
  platform::set_env("TRDRIVES", drives.c_str());
  EXPECT_EQ(list.exit_code, 1);
  EXPECT_EQ(list.out, "");
  EXPECT_EQ(list.err.rfind("tarvo -r: C:\\CORVANE\\TRNEW is not there: TRDRIVES is not set (nor in "
                           "a configuration file), so drive C: is the host's root folder /.\n",
                           0),
            0u)
      << list.err;
}

TEST_F(RefusalTest, AHomeThatIsThereButCannotBeReadIsNotTakenForAMissingOne) {
  testkit::PlainUser user(world_.world());
  if (!user.ready()) GTEST_SKIP() << "no user without privileges to run as";
  fs::permissions(world_.home_host(), fs::perms::none);
  expect_every_program_says("C:\\CORVANE cannot be read (the host folder " + world_.home_host() +
                                "): Permission denied.\nGive yourself access to it and to the "
                                "folders above it (chmod u+rx), or set TRDIR to\na home directory "
                                "of your own.\n",
                            {}, &user);
  // The cycle reads TRNEW too; the reader does not.
  fs::permissions(world_.home_host(), fs::perms::owner_all);
  fs::permissions(world_.host("CORVANE/TRNEW"), fs::perms::none);
  platform::HostRun cycle = tarvo(captures_, {}, &user);
  EXPECT_EQ(cycle.exit_code, 1);
  EXPECT_NE(cycle.err.find("C:\\CORVANE\\TRNEW cannot be read (the host folder " +
                           world_.host("CORVANE/TRNEW") + "): Permission denied."),
            std::string::npos)
      << cycle.err;
  EXPECT_EQ(tarvo({"-r", "--list"}, {}, &user).exit_code, 0);
}

TEST_F(RefusalTest, AFolderTheCycleWritesThatIsReadOnlyIsNamed) {
  testkit::PlainUser user(world_.world());
  if (!user.ready()) GTEST_SKIP() << "no user without privileges to run as";
  const std::pair<std::string, std::string> folders[] = {
      {"", ""}, {"\\TRNEW", "/TRNEW"}, {"\\TROLD", "/TROLD"}};
  for (const auto& [folder, below] : folders) {
    SCOPED_TRACE(folder);
    const std::string host = world_.home_host() + below;
    fs::permissions(host, fs::perms::owner_read | fs::perms::owner_exec);
    const testkit::FileTree before = drive_c();
    platform::HostRun run = tarvo(captures_, {}, &user);
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_NE(run.err.find("C:\\CORVANE" + folder + " cannot be written (the host folder " + host +
                           "): Permission denied.\nThe cycle writes its files there: give "
                           "yourself write access to it\n(chmod u+w " +
                           host + "), then run tarvo again.\n"),
              std::string::npos)
        << run.err;
    EXPECT_TRUE(unchanged(before));
    // Reading needs no write.
    EXPECT_EQ(tarvo({"-r", "--list"}, {}, &user).exit_code, 0);
    fs::permissions(host, fs::perms::owner_all);
  }
  // Given back its rights, the same user runs the whole cycle.
  platform::HostRun run = tarvo(captures_, {}, &user);
  EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
}

TEST_F(RefusalTest, TheCyclesStartNamesTheFileItCannotRead) {
  testkit::PlainUser user(world_.world());
  if (!user.ready()) GTEST_SKIP() << "no user without privileges to run as";
  fs::permissions(world_.home_host() + "/JOINED.TXT", fs::perms::none);
  const testkit::FileTree before = drive_c();
  platform::HostRun run = tarvo(captures_, {}, &user);
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.err.find("The cycle cannot start: C:\\CORVANE\\JOINED.TXT cannot be read: "
                         "Permission denied.\nNothing was brought in.\n"),
            std::string::npos)
      << run.err;
  EXPECT_TRUE(unchanged(before));
}

TEST_F(RefusalTest, ADirectoryWhereTheCycleMakesAFileIsRefusedBeforeAnythingComesIn) {
  for (const std::string place : {"TRNEW\\NEWMAIL.TXT", "TRNEW\\NEWMESS.QVX", "TRNEW\\NEWMESS.QVI",
                                  "TRNEW\\SESSION.QVF", "TROLD\\SESSION.TXT"}) {
    SCOPED_TRACE(place);
    std::string host = world_.home_host() + "/" + place;
    host[host.find('\\')] = '/';
    fs::create_directory(host);
    const testkit::FileTree before = drive_c();
    platform::HostRun run = tarvo(captures_);
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_NE(run.err.find("C:\\CORVANE\\" + place +
                           " is a directory, where the cycle reads or makes a file: move it "
                           "away,\nthen run tarvo again. Nothing was brought in.\n"),
              std::string::npos)
        << run.err;
    EXPECT_TRUE(unchanged(before));
    EXPECT_FALSE(testkit::ScratchWorld::exists(world_.home_host() + "/CYCLE.QVJ"));
    fs::remove(host);
  }
  // A FILE is given that is a directory.
  platform::HostRun run = tarvo({world_.host("evening")});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.err.find(world_.host("evening") +
                         " is a directory, not a capture: give the file of the capture.\n"
                         "Nothing was brought in.\n"),
            std::string::npos)
      << run.err;
  // Once the directory is moved away, the same command runs the cycle.
  run = tarvo(captures_);
  EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
}

TEST_F(RefusalTest, ACaptureThatHoldsNothingOrIsNotTextIsRefusedAndLastEveningsArchiveStays) {
  // These are last evening's session log and what the filter kept of it.
  testkit::ScratchWorld::write(world_.home_host() + "/TROLD/SESSION.TXT", "CONNECT 2400\r\n");
  testkit::ScratchWorld::write(world_.home_host() + "/TROLD/RECOVER.TXT", "CONNECT 2400\r\n");
  std::string utf16;
  for (char c : std::string("CONNECT 9600\r\nVEQ Ok: bye\r\nNO CARRIER\r\n")) {
    utf16 += c;
    utf16 += '\0';
  }
  const std::string sample = std::string(CORVANE_SOURCE_DIR) + "/samples/session.txt";
  platform::HostRun gzip = testkit::run("/bin/gzip", {"gzip", "-c", sample}, {});
  ASSERT_EQ(gzip.exit_code, 0);
  struct Case {
    const char* name;
    std::string bytes;
    std::string said;  // after the file's path
  };
  const Case cases[] = {
      {"empty", "", " is empty: there is nothing in it to bring in.\n"},
      {"empty lines", "\r\n\r\n \t\n\n",
       " holds nothing but empty lines: there is nothing in it to "
       "bring in.\n"},
      {"a program", testkit::ScratchWorld::read(testkit::bin("trclean")),
       " is not text: it looks like a program (ELF). A capture is the text that the "
       "communications program saved.\n"},
      {"a compressed capture", gzip.out,
       " is not text: it looks like compressed data (gzip); unpack it first."},
      {"a UTF-16 text", utf16 + utf16 + utf16,
       " is not text: a quarter or more of its first bytes are NUL bytes, as in a program or a "
       "UTF-16 text."},
      {"zeros", std::string(10000, '\0'), " is not text: it holds nothing but NUL bytes."},
  };
  const testkit::FileTree before = drive_c();
  for (const Case& c : cases) {
    const std::string file = world_.host(std::string("evening/") + c.name);
    testkit::ScratchWorld::write(file, c.bytes);
    const testkit::FileTree with_file = drive_c();
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{file}, std::vector<std::string>{"-s", file}}) {
      SCOPED_TRACE(std::string(c.name) + (args.size() > 1 ? " as -s" : ""));
      platform::HostRun run = tarvo(args);
      EXPECT_EQ(run.exit_code, 1);
      EXPECT_NE(run.err.find(file + c.said), std::string::npos) << run.err;
      EXPECT_TRUE(unchanged(with_file));
    }
    fs::remove(file);
  }
  EXPECT_TRUE(unchanged(before));
}

TEST_F(RefusalTest, TheEnvironmentsDriveTableOverTheFilesIsSaidOnceForTheWholeCycle) {
  // The evening's cycle runs with the table of the environment, as it runs
  // without a configuration file.
  platform::HostRun plain = tarvo(captures_);
  ASSERT_EQ(plain.exit_code, 0) << plain.err;
  EXPECT_EQ(plain.err, "");
  world_.install();
  // The same evening runs with an older table left in the configuration file.
  const std::string file = world_.host("config/corvane/corvane.conf");
  testkit::ScratchWorld::write(file, "TRDRIVES=C=/old/dos\nTRDIR=C:\\CORVANE\n");
  platform::HostRun run = tarvo(captures_);
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.err, "TRDRIVES in the environment wins over the drive table of " + file +
                         " (C=/old/dos): unset it to take the file's.\n");
  // What the cycle prints is its own, whatever is said beside it.
  EXPECT_EQ(run.out, plain.out);
}

TEST_F(RefusalTest, AToolByHandSaysADriveTableWithoutADriveAndOneOfACycleLeavesItToTarvo) {
  const std::string note =
      "TRDRIVES in the environment (C:/dos) lists no drive, so drive C: is the host's root folder "
      "/ alone.\nA drive table is X=HOSTDIR entries separated by ';', such as "
      "C=/home/me/dos;A=/media/floppy.\n";
  for (const char* tool : {"trclean", "trfilter", "trindex", "trupdate", "trmail"}) {
    SCOPED_TRACE(tool);
    platform::HostRun by_hand = testkit::run(testkit::bin(tool), {tool, "C:\\NONE.QVF"},
                                             environment({"TRDRIVES=C:/dos", "TRDIR=C:\\NOSUCH"}));
    EXPECT_EQ(by_hand.err.substr(0, note.size()), note);
    platform::HostRun in_cycle =
        testkit::run(testkit::bin(tool), {tool, "C:\\NONE.QVF"},
                     environment({"TRDRIVES=C:/dos", "TRDIR=C:\\NOSUCH", "TRLOCK=C:\\NOSUCH"}));
    EXPECT_EQ(in_cycle.err.find("TRDRIVES"), std::string::npos) << in_cycle.err;
    // Standard output is the tool's own either way.
    EXPECT_EQ(by_hand.out, in_cycle.out);
  }
}

}  // namespace
}  // namespace reliability
