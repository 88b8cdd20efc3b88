// These tests run whole cycles under faults. TARVO's cycle is killed at every
// one of its changes to the disk in turn (whichever program of the cycle makes
// it), then run again; the home must be byte for byte the home of one
// uninterrupted cycle, with every message filed once and nothing lost.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/host_process.h"
#include "platform/process.h"
#include "reliability/cycle_world.h"
#include "testkit/testkit.h"

namespace reliability {
namespace {

using testkit::kCycleTools;

// Names the first files in which two homes differ, for a failure message.
std::string differences(const testkit::FileTree& expected, const testkit::FileTree& actual) {
  std::string text;
  int shown = 0;
  for (const auto& [path, bytes] : expected) {
    auto other = actual.find(path);
    if (other == actual.end()) {
      text += "  missing: " + path + "\n";
    } else if (other->second != bytes) {
      text += "  differs: " + path + "\n";
    } else {
      continue;
    }
    if (++shown == 8) return text;
  }
  for (const auto& [path, bytes] : actual) {
    if (!expected.contains(path)) text += "  extra: " + path + "\n";
  }
  return text;
}

std::size_t read_count(const std::string& counter) {
  return static_cast<std::size_t>(std::stoul(testkit::ScratchWorld::read(counter)));
}

class CycleReliabilityTest : public ::testing::Test {
 protected:
  // Runs one uninterrupted cycle over a fresh home and returns its home, with
  // the number of changes to the disk it made in *changes.
  testkit::FileTree uninterrupted(std::size_t* changes) {
    world_.install();
    const std::string counter = world_.host("count");
    std::filesystem::remove(counter);
    platform::HostRun run = world_.tarvo(args_, {"TRKILLAT=1000000000", "TRKILLCOUNT=" + counter});
    EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("Report of this cycle"), std::string::npos) << run.out;
    *changes = read_count(counter);
    return world_.home_tree();
  }

  CycleWorld world_;
  std::vector<std::string> args_ = world_.write_captures();
};

// Checks the lines an uninterrupted cycle adds to NEW_MESS.LOG, and that the
// topic files hold every message of the evening, each once, in number order.
TEST_F(CycleReliabilityTest, UninterruptedCycleFilesWhatTheCapturesHeld) {
  std::size_t changes = 0;
  testkit::FileTree home = uninterrupted(&changes);
  const std::string earlier = CycleWorld::home_files()[6].second;
  ASSERT_EQ(home["NEW_MESS.LOG"].substr(0, earlier.size()), earlier);
  EXPECT_EQ(home["NEW_MESS.LOG"].substr(earlier.size()),
            "boats/charts                    000004 N\r\n"
            "boats/charts                    000003 N\r\n"
            "games/games                     000011 N\r\n"
            "games/a/games                   000001 N\r\n"
            "boats/charts                    000006 N\r\n"
            "trnew/newmess                   000005 N\r\n"
            "games/games                     000011 N\r\n"
            "boats/engines                   000001 N\r\n"
            "yourmail/mail                   000101 N\r\n"
            "yourmail/mail                   000102 N\r\n"
            "yourmail/mail                   000103 N\r\n");
  auto numbers = [](const std::string& text) {
    std::vector<std::string> found;
    for (std::size_t at = 0; (at = text.find(" #", at)) != std::string::npos; ++at) {
      found.push_back(text.substr(at + 2, text.find(',', at) - at - 2));
    }
    return found;
  };
  EXPECT_EQ(numbers(home["BOATS/CHARTS.TXT"]), (std::vector<std::string>{"1", "2", "3", "4", "6"}));
  EXPECT_EQ(home["BOATS/CHARTS.TXT"].find("--More--"), std::string::npos);
  // A topic joined to be rewritten (mode o) holds this evening's messages, and
  // of a repeated number it holds the last copy.
  EXPECT_EQ(numbers(home["GAMES/GAMES.TXT"]), (std::vector<std::string>{"11"}));
  EXPECT_NE(home["GAMES/GAMES.TXT"].find("eleven again"), std::string::npos);
  EXPECT_NE(home["GAMES/GAMES1.TXT"].find("games/a/games #1"), std::string::npos);
  EXPECT_NE(home["TRNEW1/NEWMESS.TXT"].find("trnew/newmess #5"), std::string::npos);
  EXPECT_NE(home["BOATS/ENGINES.TXT"].find(std::string(300 - 78, 'e')), std::string::npos);
  EXPECT_NE(home["YOURMAIL/MAIL.TXT"].find("From: eve@veq.example"), std::string::npos);
  EXPECT_EQ(home["MISSING.TXT"], "Join boats/charts\r\nFile 0\r\nJoin boats/charts\r\nFile 5\r\n");
  for (const char* archived :
       {"TROLD/NEWMESS.TXT", "TROLD/NEWMAIL.TXT", "TROLD/SESSION.TXT", "TROLD/RECOVER.TXT"}) {
    EXPECT_TRUE(home.contains(archived)) << archived;
  }
  for (const auto& [path, bytes] : home)
    EXPECT_NE(path.rfind("TRNEW/", 0), 0u) << path << " left in TRNEW";
}

TEST_F(CycleReliabilityTest, KilledAtEveryChangeAndRunAgainFilesEveryMessageOnce) {
  std::size_t changes = 0;
  const testkit::FileTree expected = uninterrupted(&changes);
  ASSERT_GT(changes, 20u);
  RecordProperty("changes", static_cast<int>(changes));
  const std::string counter = world_.host("count");
  for (std::size_t k = 1; k <= changes; ++k) {
    SCOPED_TRACE("killed at change " + std::to_string(k) + " of " + std::to_string(changes));
    world_.install();
    std::filesystem::remove(counter);
    platform::HostRun killed =
        world_.tarvo(args_, {"TRKILLAT=" + std::to_string(k), "TRKILLCOUNT=" + counter});
    EXPECT_NE(killed.exit_code, 0) << killed.out;
    // The user runs the same command again; if the cycle had finished, the
    // captures are refused as filed already, else the cycle goes on.
    platform::HostRun again = world_.tarvo(args_);
    EXPECT_TRUE(again.exit_code == 0 || again.exit_code == 1) << again.out << again.err;
    // The cycle log is the report: it says what the cycle did, including the
    // repeats dropped by a check that was cut short.
    testkit::FileTree home = world_.home_tree();
    if (home != expected) {
      ADD_FAILURE() << "the home differs from an uninterrupted cycle's:\n"
                    << differences(expected, home) << "--- killed run:\n"
                    << killed.out << "--- run again:\n"
                    << again.out << again.err;
      return;
    }
  }
}

}  // namespace
}  // namespace reliability

namespace reliability {
namespace {

// A cycle runs on a small disk that fills up right before one of its tools
// starts (a wrapper in the tool's place fills it, then runs the tool). Once
// the disk has room again, the same command finishes the cycle, and the home
// is the home of an uninterrupted cycle on that disk.
TEST(CycleFullDiskTest, DiskFullBeforeEachToolAndRunAgainFilesEveryMessageOnce) {
  CycleWorld world;
  // The tools lie on the small disk too, so it holds them (they are larger in
  // a sanitizer build) and 48 MB besides.
  std::uintmax_t tools = 0;
  for (const auto& [tool, program] : kCycleTools)
    tools += std::filesystem::file_size(testkit::bin(program));
  testkit::SmallDisk disk(world.host(), std::to_string(48 + tools / (1 << 20) + 1) + "m");
  if (!disk.mounted()) GTEST_SKIP() << "mounting a small tmpfs needs root";
  const std::string filler = world.host("FILLER.BIN");
  const std::string fill = "head -c 100000000 /dev/zero > '" + filler + "' 2>/dev/null\n";
  world.install();
  const std::vector<std::string> args = world.write_captures();
  platform::HostRun clean_run = world.tarvo(args);
  ASSERT_EQ(clean_run.exit_code, 0) << clean_run.out << clean_run.err;
  const testkit::FileTree expected = world.home_tree();

  struct Stage {
    const char* title;
    const char* tool;  // empty: the disk is full before TARVO starts
    std::string when;  // shell condition on the tool's arguments
  };
  const Stage stages[] = {
      {"before the intake", "", ""},
      {"before TRFILTER", "TRFILTER.EXE", "true"},
      {"before TRINDEX indexes the capture", "TRINDEX.EXE",
       "case \"$1\" in -*) true;; *) false;; esac"},
      {"before TRUPDATE files the messages", "TRUPDATE.EXE", "[ $# -eq 1 ]"},
      {"before TRMAIL", "TRMAIL.EXE", "true"},
      {"before TRUPDATE files the mail", "TRUPDATE.EXE", "[ $# -eq 2 ]"},
      {"before TRINDEX checks the topics", "TRINDEX.EXE",
       "case \"$1\" in -*) false;; *) true;; esac"},
      {"before TRCLEAN", "TRCLEAN.EXE", "true"},
  };
  for (const Stage& stage : stages) {
    SCOPED_TRACE(stage.title);
    std::filesystem::remove(filler);
    world.install();
    world.write_captures();
    if (*stage.tool == '\0') {
      ASSERT_EQ(std::system(fill.c_str()) >= 0, true);
    } else {
      world.wrap_tool(stage.tool,
                      "if " + stage.when + "; then " + fill + "fi\nexec \"$REAL\" \"$@\"\n");
    }
    // TRCLEAN only renames and removes, so it may finish on a full disk, and
    // the cycle with it.
    platform::HostRun full = world.tarvo(args);
    if (std::string(stage.tool) != "TRCLEAN.EXE") {
      EXPECT_NE(full.exit_code, 0) << full.out << full.err;
    }
    // The disk gets room again, the tool goes back as it is installed, and the
    // same command runs.
    std::filesystem::remove(filler);
    if (*stage.tool != '\0') world.restore_tool(stage.tool);
    // A cycle that finished refuses the same captures as filed already.
    platform::HostRun again = world.tarvo(args);
    EXPECT_EQ(again.exit_code, full.exit_code == 0 ? 1 : 0)
        << full.out << full.err << "--- again:\n"
        << again.out << again.err;
    testkit::FileTree home = world.home_tree();
    EXPECT_TRUE(home == expected) << differences(expected, home) << "--- full:\n"
                                  << full.out << "--- again:\n"
                                  << again.out;
  }
}

// TARVO is killed on its own while a tool of its cycle runs. The tool holds
// the run lock until it ends, so a second cycle waits for it instead of
// rolling its work back under it, then finishes the cycle.
TEST(CycleLockTest, AToolLeftRunningByAKilledTarvoKeepsTheLock) {
  CycleWorld world;
  const std::vector<std::string> args = world.write_captures();
  platform::HostRun clean_run = world.tarvo(args);
  ASSERT_EQ(clean_run.exit_code, 0) << clean_run.out;
  const testkit::FileTree expected = world.home_tree();

  world.install();
  const std::string started = world.host("update-started");
  world.wrap_tool("TRUPDATE.EXE", "if [ $# -eq 1 ]; then touch '" + started +
                                      "'; sleep 1; fi\nexec \"$REAL\" \"$@\"\n");
  platform::HostChild first;
  std::vector<std::string> env = {"TRDIR=C:\\CORVANE", "TRDRIVES=" + world.world().drives()};
  std::vector<std::string> argv = {"tarvo"};
  argv.insert(argv.end(), args.begin(), args.end());
  ASSERT_EQ(first.start(testkit::bin("tarvo"), argv, env, world.host("first.out")), 0);
  for (int i = 0; i < 3000 && !testkit::ScratchWorld::exists(started); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(testkit::ScratchWorld::exists(started));
  ASSERT_EQ(first.kill(SIGKILL), 0);
  int code = 0;
  ASSERT_EQ(first.wait(&code), 0);

  // The orphaned TRUPDATE files its messages while the second cycle waits.
  platform::HostRun second = world.tarvo(args);
  EXPECT_EQ(second.exit_code, 0) << second.out << second.err;
  EXPECT_NE(second.out.find("Waiting for another cycle to finish..."), std::string::npos)
      << second.out;
  EXPECT_EQ(second.out.find("Rolled back an interrupted TRUPDATE run"), std::string::npos)
      << second.out;
  world.restore_tool("TRUPDATE.EXE");
  testkit::FileTree home = world.home_tree();
  EXPECT_TRUE(home == expected) << differences(expected, home);
}

}  // namespace
}  // namespace reliability

namespace reliability {
namespace {

// TARVO finds a check that was cut short while it rewrote a topic file's
// tail in place, and gives the file its old tail back before anything else.
TEST(CycleCheckJournalTest, TarvoGivesBackATailThatACheckCutShortWasRewriting) {
  CycleWorld world;
  const std::vector<std::string> args = world.write_captures();
  ASSERT_EQ(world.tarvo(args).exit_code, 0);
  const testkit::FileTree expected = world.home_tree();
  const std::string topic = expected.at("BOATS/CHARTS.TXT");
  const std::size_t offset = topic.size() / 2;
  testkit::ScratchWorld::write(world.host("CORVANE/BOATS/CHARTS.QVO"), topic.substr(offset));
  testkit::ScratchWorld::write(
      world.host("CORVANE/TRINDEX.QVJ"),
      "T\t" + std::to_string(offset) + "\t" + std::to_string(topic.size()) +
          "\tC:\\CORVANE\\BOATS\\CHARTS.QVO\tC:\\CORVANE\\BOATS\\CHARTS.TXT\n");
  testkit::ScratchWorld::write(world.host("CORVANE/BOATS/CHARTS.TXT"),
                               topic.substr(0, offset) + "half a new tail");
  // The same captures given again are refused as filed already, after the
  // recovery.
  platform::HostRun again = world.tarvo(args);
  EXPECT_NE(again.out.find("Rolled back an interrupted TRINDEX rewrite.\n"), std::string::npos)
      << again.out;
  testkit::FileTree home = world.home_tree();
  EXPECT_TRUE(home == expected) << differences(expected, home);
}

}  // namespace
}  // namespace reliability
