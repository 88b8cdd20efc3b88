#include "indexer/trindex.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "format/index_record.h"
#include "format/joined_line.h"
#include "indexer/test_fixtures.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/stream.h"
#include "shared/tool_frame.h"

namespace indexer {
namespace {

using fixtures::message;
using fixtures::numbers_of;
using testkit::crlf;
using testkit::same_bytes;

// Writes one JOINED.TXT line as the updater writes it.
std::string joined_line(const std::string& conference_topic, const std::string& path) {
  // The name is filled with blanks to 31 characters and " e " follows, so the path starts at
  // offset 34; a longer name would be cut.
  std::string field = conference_topic;
  field.resize(31, ' ');
  return field + " e " + path + "\n";
}

std::vector<std::string> topic_files(const std::string& joined, const char* selection_text) {
  testkit::ScratchWorld world;
  testkit::ScratchWorld::write(world.host('C', "JOINED.TXT"), crlf(joined));
  std::vector<std::string> lines;
  EXPECT_LT(0, format::read_joined_file("C:\\JOINED.TXT", &lines));
  platform::Stream selection;
  if (selection_text != nullptr) {
    testkit::ScratchWorld::write(world.host('C', "SELECT.TXT"), crlf(selection_text));
    EXPECT_EQ(0, selection.open("C:\\SELECT.TXT", "r"));
  }
  std::vector<std::string> found;
  TopicFileList list(lines, selection_text != nullptr ? &selection : nullptr, "C:\\CORVANE");
  while (char* path = list.next()) found.push_back(path);
  return found;
}

// The x/y line has no path and ends the list, so z/w after it is not among the results. The long
// path has 16 + 50 + 4 = 70 characters and is passed over while the list goes on. Lower-case paths
// come back in upper case.
TEST(NextTopicFileTest, TakesThePathsOfTheJoinedList) {
  const std::string joined =
      "\n   \n" + joined_line("c/t", "C:\\CORVANE\\C\\T.TXT") +
      joined_line("yourmail/mail", "c:\\corvane\\yourmail\\mail.txt") +
      joined_line("my conf/new", "c:\\corvane\\my_conf\\new.txt") +
      joined_line("ibm/pc", "C:\\CORVANE\\IBM\\PC.TXT") +
      joined_line("IBM/x", "C:\\CORVANE\\IBM\\X.TXT") +
      joined_line("yourmail/ibm", "C:\\CORVANE\\YOURMAIL\\IBM.TXT") +
      // Only the mail folder below the home holds mail.
      joined_line("yours/yours.truly", "C:\\CORVANE\\YOURS\\YOURRULY.TXT") +
      // A path too long for a record is never cut.
      joined_line("long/path", "C:\\CORVANE\\LONG\\" + std::string(50, 'P') + ".TXT") + "x/y e\n" +
      joined_line("z/w", "C:\\CORVANE\\Z\\W.TXT");
  struct Case {
    const char* name;
    const char* selection;
    std::vector<std::string> expected;
  };
  // Selection texts are matched against the line as written, before its path is put in upper case.
  // "ibm" finds ibm/pc and yourmail/ibm but not IBM/x, and the mail topic is then dropped;
  // "new.txt" finds the lower-case path of my conf/new. Results keep the order of JOINED.TXT, so
  // MY_CONF comes first although its text is last in the selection.
  const std::vector<Case> cases = {
      {"all but mail, up to the line without a path",
       nullptr,
       {"C:\\CORVANE\\C\\T.TXT", "C:\\CORVANE\\MY_CONF\\NEW.TXT", "C:\\CORVANE\\IBM\\PC.TXT",
        "C:\\CORVANE\\IBM\\X.TXT", "C:\\CORVANE\\YOURS\\YOURRULY.TXT"}},
      {"selected texts, exact case",
       "ibm\n\nnew.txt\n",
       {"C:\\CORVANE\\MY_CONF\\NEW.TXT", "C:\\CORVANE\\IBM\\PC.TXT"}},
      {"an empty selection line selects nothing", "\n", {}},
      {"mail stays out when selected", "yourmail\n", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.expected, topic_files(joined, c.selection)) << c.name;
  }
}

// Runs the built TRINDEX in a scratch home C:\CORVANE.
class TrindexTest : public ::testing::Test {
 protected:
  platform::HostRun trindex(const std::vector<std::string>& args,
                            const std::string& home = "C:\\CORVANE") {
    std::vector<std::string> argv = {"TRINDEX"};
    argv.insert(argv.end(), args.begin(), args.end());
    return testkit::run(testkit::bin("trindex"), argv, {"TRDIR=" + home});
  }
  void write(const std::string& relative, const std::string& bytes) {
    testkit::ScratchWorld::write(world_.host('C', relative), bytes);
  }
  std::string read(const std::string& relative) {
    return testkit::ScratchWorld::read(world_.host('C', relative));
  }
  bool exists(const std::string& relative) {
    return testkit::ScratchWorld::exists(world_.host('C', relative));
  }

  // Google Test builds a new fixture for each TEST_F, so tests share no files here, while the runs
  // within one test do.
  testkit::ScratchWorld world_;
};

TEST_F(TrindexTest, DirectModeWritesDescriptors) {
  const std::string capture = message(7) + message(5) + message(6, "x\n", "al", "ibm.pc", "tools");
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"-C:\\CORVANE\\TRNEW\\NEWMESS.QVF"},
        std::vector<std::string>{"/C:\\corvane\\trnew\\newmess.qvf", "C:\\IGNORED.TXT"}}) {
    write("CORVANE/TRNEW/NEWMESS.QVF", capture);
    platform::HostRun run = trindex(args);
    EXPECT_EQ(0, run.exit_code) << args[0];
    EXPECT_EQ("Index: C:\\CORVANE\\TRNEW\\NEWMESS.QVF\n", run.out) << args[0];
    EXPECT_EQ("", run.err);
    std::string bytes = read("CORVANE/TRNEW/NEWMESS.QVX");
    ASSERT_EQ(396u, bytes.size()) << args[0];
    EXPECT_EQ(std::string("C:\\CORVANE\\IBM_PC\\TOOLS.TXT\0", 27), bytes.substr(2 * 132, 27));
  }
}

TEST_F(TrindexTest, DirectModeGivesEachTopicItsOwnFileForEver) {
  write("CORVANE/JOINED.TXT", crlf(joined_line("c/games", "C:\\CORVANE\\C\\GAMES.TXT") +
                                   joined_line("boats/charts", "C:\\CORVANE\\SEA\\CHARTS.TXT")));
  write("CORVANE/TRNEW/NEWMESS.QVF",
        message(1, "x\n", "al", "c", "games") + message(2, "x\n", "al", "c", "a/games") +
            message(3, "x\n", "al", "boats", "charts") +
            message(4, "x\n", "al", "trnew", "newmess") + message(5, "x\n", "al", "c", "a/games") +
            message(6, "x\n", "al", "C", "games"));
  platform::HostRun run = trindex({"-C:\\CORVANE\\TRNEW\\NEWMESS.QVF"});
  EXPECT_EQ("Index: C:\\CORVANE\\TRNEW\\NEWMESS.QVF\n", run.out);
  const std::string bytes = read("CORVANE/TRNEW/NEWMESS.QVX");
  ASSERT_EQ(6 * 132u, bytes.size());
  const char* expected[] = {
      "C:\\CORVANE\\C\\GAMES.TXT",    "C:\\CORVANE\\C\\GAMES1.TXT",
      "C:\\CORVANE\\SEA\\CHARTS.TXT", "C:\\CORVANE\\TRNEW1\\NEWMESS.TXT",
      "C:\\CORVANE\\C\\GAMES1.TXT",   "C:\\CORVANE\\C\\GAMES2.TXT",
  };
  for (int i = 0; i < 6; ++i) {
    format::MessageRecord record;
    format::decode_descriptor(reinterpret_cast<const unsigned char*>(bytes.data() + 132 * i),
                              &record);
    EXPECT_STREQ(expected[i], record.topic_path) << i;
  }
}

TEST_F(TrindexTest, DirectModeZeroesEveryByteNoFieldFills) {
  // Long names come first, because the short ones after them must not show the long ones' tails.
  write("CORVANE/TRNEW/NEWMESS.QVF",
        message(1, "x\n", "author-of-15-ch", "conference-15ch", "topic-of-15-chr") +
            message(2, "y\n", "al", "c", "t"));
  platform::HostRun run = trindex({"-C:\\CORVANE\\TRNEW\\NEWMESS.QVF"});
  ASSERT_EQ(0, run.exit_code) << run.err;
  std::string bytes = read("CORVANE/TRNEW/NEWMESS.QVX");
  ASSERT_EQ(2 * 132u, bytes.size());
  const std::string second = bytes.substr(132);
  auto field = [](const std::string& text, std::size_t size) {
    return text + std::string(size - text.size(), '\0');
  };
  EXPECT_TRUE(same_bytes(field("C:\\CORVANE\\C\\T.TXT", 65), second.substr(0, 65)));
  EXPECT_TRUE(same_bytes(field("c", 16), second.substr(65, 16)));
  EXPECT_TRUE(same_bytes(field("t", 16), second.substr(81, 16)));
  EXPECT_TRUE(same_bytes(field("al", 16), second.substr(97, 16)));
  EXPECT_EQ('\0', second[113]);
}

TEST_F(TrindexTest, DirectModeRefusesPathsItWouldHaveToCut) {
  // The topic files would lie 67 characters deep, so no message gets a path.
  const std::string long_home = "C:\\" + std::string(56, 'H');
  write("M.TXT", message(1) + message(2));
  platform::HostRun run = trindex({"-C:\\M.TXT"}, long_home);
  EXPECT_EQ(
      "Index: C:\\M.TXT\nERROR: Topic file path too long: c/t.\nERROR: Topic file path too long: "
      "c/t.\n",
      run.out);
  EXPECT_EQ("", read("M.QVX"));

  // A message file whose path is too long to split gets no index at all.
  const std::string deep_dir = std::string(30, 'D') + "/" + std::string(30, 'E');
  write(deep_dir + "/NEWMESS.TXT", message(1));
  const std::string deep_path =
      "C:\\" + std::string(30, 'D') + "\\" + std::string(30, 'E') + "\\NEWMESS.TXT";
  run = trindex({"-" + deep_path});
  EXPECT_EQ("ERROR: Path too long: " + deep_path + ".\n", run.out);
  EXPECT_FALSE(exists(deep_dir + "/NEWMESS.QVX"));
  EXPECT_FALSE(exists(".QVX"));
}

TEST_F(TrindexTest, ListModeIndexesTheJoinedTopicsButMail) {
  write("CORVANE/JOINED.TXT",
        crlf(joined_line("c/t", "C:\\CORVANE\\C\\T.TXT") +
             joined_line("yourmail/mail", "C:\\CORVANE\\YOURMAIL\\MAIL.TXT") + "\n" +
             joined_line("ibm/pc", "C:\\CORVANE\\IBM\\PC.TXT") + "broken/line e\n" +
             joined_line("z/w", "C:\\CORVANE\\Z\\W.TXT")));
  for (const char* topic :
       {"CORVANE/C/T.TXT", "CORVANE/YOURMAIL/MAIL.TXT", "CORVANE/IBM/PC.TXT", "CORVANE/Z/W.TXT"}) {
    write(topic, message(3) + message(1) + message(2));
  }
  platform::HostRun run = trindex({});
  EXPECT_EQ(0, run.exit_code);
  // The line without a path ends the list, and the run says so.
  const std::string list_ends =
      "ERROR: Invalid JOINED record, the topics after it are not indexed: broken/line e.\n";
  EXPECT_EQ("Index: C:\\CORVANE\\C\\T.TXT\nIndex: C:\\CORVANE\\IBM\\PC.TXT\n" + list_ends, run.out);
  EXPECT_EQ((std::vector<std::uint32_t>{1, 2, 3}), numbers_of(read("CORVANE/IBM/PC.QVX")));
  EXPECT_FALSE(exists("CORVANE/YOURMAIL/MAIL.QVX"));
  EXPECT_FALSE(exists("CORVANE/Z/W.QVX"));

  write("SELECT.TXT", crlf("ibm\n"));
  std::filesystem::remove(world_.host('C', "CORVANE/IBM/PC.QVX"));
  run = trindex({"C:\\SELECT.TXT"});
  EXPECT_EQ("Index: C:\\CORVANE\\IBM\\PC.TXT\n" + list_ends, run.out);
  EXPECT_EQ(102u, read("CORVANE/IBM/PC.QVX").size());
}

TEST_F(TrindexTest, ConsistencyReportAndRewrite) {
  const std::string m5a = message(5, "first copy, longer\nthan the second\n");
  const std::string m5b = message(5, "second copy\n");
  const std::string incomplete =
      crlf(fixtures::kSeparatorLf + "x/y #4, from z, 1 chars,\nno rule yet\n");
  struct Case {
    const char* name;
    std::string file;
    std::string report;   // after the "Index:" line
    std::string missing;  // added to the missing-message file
    std::string rewritten;
    std::vector<std::uint32_t> numbers;
  };
  const std::vector<Case> cases = {
      {"gaps",
       message(2) + message(5),
       "Join c/t\nMissing 3\nMissing 4\n",
       "Join c/t\nFile 3\nFile 4\n",
       message(2) + message(5),
       {2, 5}},
      {"repeat", m5a + m5b + message(6), "Duplicate[1]: 5\n", "", m5b + message(6), {5, 6}},
      {"repeat and gap",
       m5a + message(7) + m5b,
       "Duplicate[1]: 5\nJoin c/t\nMissing 6\n",
       "Join c/t\nFile 6\n",
       m5b + message(7),
       {5, 7}},
      {"shorter last copy", m5a + m5b, "Duplicate[1]: 5\n", "", m5b, {5}},
      {"out of order, incomplete text kept",
       message(3) + message(1) + incomplete,
       "Join c/t\nMissing 2\n",
       "Join c/t\nFile 2\n",
       message(1) + message(3) + incomplete,
       {1, 3}},
      {"number 0 repeats nothing",
       message(0) + message(1),
       "",
       "",
       message(0) + message(1),
       {0, 1}},
      {"one message, no pass", message(5), "", "", message(5), {5}},
  };
  write("CORVANE/JOINED.TXT", crlf(joined_line("c/t", "C:\\CORVANE\\C\\T.TXT")));
  write("SELECT.TXT", crlf("c/t\n"));
  for (const Case& c : cases) {
    write("CORVANE/C/T.TXT", c.file);
    write("MISSING.TXT", "old\r\n");
    platform::HostRun run = trindex({"C:\\SELECT.TXT", "C:\\MISSING.TXT"});
    EXPECT_EQ("Index: C:\\CORVANE\\C\\T.TXT\n" + c.report, run.out) << c.name;
    EXPECT_EQ("", run.err) << c.name;
    EXPECT_TRUE(same_bytes("old\r\n" + crlf(c.missing), read("MISSING.TXT"))) << c.name;
    EXPECT_TRUE(same_bytes(c.rewritten, read("CORVANE/C/T.TXT"))) << c.name;
    EXPECT_EQ(c.numbers, numbers_of(read("CORVANE/C/T.QVX"))) << c.name;
    auto entries = fixtures::entries_of(read("CORVANE/C/T.QVX"));
    EXPECT_EQ(0, entries.front().start) << c.name;
    EXPECT_FALSE(exists("CORVANE/C/T.QVT")) << c.name;
  }
}

TEST_F(TrindexTest, KilledAtAnyChangeLeavesAWholeTopicFile) {
  const std::string before =
      message(3) + message(1, "old copy\n") + message(2) + message(1, "new copy\n");
  const std::string after = message(1, "new copy\n") + message(2) + message(3);
  write("CORVANE/JOINED.TXT", crlf(joined_line("c/t", "C:\\CORVANE\\C\\T.TXT")));
  write("SELECT.TXT", crlf("c/t\n"));
  write("CORVANE/C/T.TXT", before);
  // The run is killed right after its first change to the disk, then after
  // its second, and so on, until it gets to its end.
  int kills = 0;
  for (int change = 1; change < 200; ++change) {
    std::vector<std::string> argv = {"TRINDEX", "C:\\SELECT.TXT", "C:\\MISSING.TXT"};
    platform::HostRun run = testkit::run(
        testkit::bin("trindex"), argv, {"TRDIR=C:\\CORVANE", "TRKILLAT=" + std::to_string(change)});
    std::string topic_file = read("CORVANE/C/T.TXT");
    EXPECT_TRUE(topic_file == before || topic_file == after) << "killed after change " << change;
    if (run.exit_code != 128 + 9) break;
    ++kills;
    write("CORVANE/C/T.TXT", before);
  }
  EXPECT_GT(kills, 3);

  // What a killed run left behind does not disturb the next one.
  write("CORVANE/C/T.TXT", before);
  write("CORVANE/C/T.QVT", "stale\r\n");
  write("CORVANE/C/T.QVX", std::string(100, 'x'));
  platform::HostRun run = trindex({"C:\\SELECT.TXT", "C:\\MISSING.TXT"});
  EXPECT_EQ("Index: C:\\CORVANE\\C\\T.TXT\nDuplicate[1]: 1\n", run.out);
  EXPECT_TRUE(same_bytes(after, read("CORVANE/C/T.TXT")));
  EXPECT_EQ((std::vector<std::uint32_t>{1, 2, 3}), numbers_of(read("CORVANE/C/T.QVX")));
  EXPECT_FALSE(exists("CORVANE/C/T.QVT"));
}

TEST_F(TrindexTest, ListModeWaitsForAnotherRunInTheHomeAndDirectModeDoesNot) {
  write("CORVANE/JOINED.TXT", crlf(joined_line("c/t", "C:\\CORVANE\\C\\T.TXT")));
  write("CORVANE/C/T.TXT", message(2) + message(1));
  write("CORVANE/TRNEW/NEWMESS.QVF", message(5));
  const std::string waiting = "Waiting for another Corvane run to finish...\n";
  platform::FileLock other_run;
  ASSERT_EQ(other_run.acquire("C:\\CORVANE\\TRLOCK.LCK", false), 1);

  platform::HostRun direct = trindex({"-C:\\CORVANE\\TRNEW\\NEWMESS.QVF"});
  EXPECT_EQ("Index: C:\\CORVANE\\TRNEW\\NEWMESS.QVF\n", direct.out);

  const std::vector<std::string> env = {"TRDIR=C:\\CORVANE", "TRDRIVES=" + world_.drives()};
  const std::string output = world_.host('C', "LIST.OUT");
  platform::HostChild list;
  ASSERT_EQ(list.start(testkit::bin("trindex"), {"TRINDEX"}, env, output), 0);
  bool said = false;
  for (int i = 0; i < 2000 && !said; ++i) {
    said = testkit::ScratchWorld::read(output) == waiting;
    if (!said) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(said) << testkit::ScratchWorld::read(output);
  EXPECT_FALSE(exists("CORVANE/C/T.QVX"));  // nothing done while it waits
  other_run.release();
  int code = -1;
  ASSERT_EQ(list.wait(&code), 0);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(waiting + "Index: C:\\CORVANE\\C\\T.TXT\n", testkit::ScratchWorld::read(output));
  EXPECT_EQ((std::vector<std::uint32_t>{1, 2}), numbers_of(read("CORVANE/C/T.QVX")));
}

TEST_F(TrindexTest, EmptyAndInvalidMessageFilesGetAnEmptyIndex) {
  write("CORVANE/TRNEW/EMPTY.QVF", "");
  platform::HostRun run = trindex({"-C:\\CORVANE\\TRNEW\\EMPTY.QVF"});
  EXPECT_EQ("Index: C:\\CORVANE\\TRNEW\\EMPTY.QVF\n", run.out);
  EXPECT_EQ(0u, run.err.rfind("C:\\CORVANE\\TRNEW\\EMPTY.QVF: ", 0)) << run.err;
  EXPECT_EQ("", read("CORVANE/TRNEW/EMPTY.QVX"));

  write("CORVANE/TRNEW/NOISE.QVF", crlf("NETLINK 4471-02 READY\n") + message(1));
  run = trindex({"-C:\\CORVANE\\TRNEW\\NOISE.QVF"});
  EXPECT_EQ(0u, run.out.find(
                    "Index: C:\\CORVANE\\TRNEW\\NOISE.QVF\nERROR: Invalid message file format.\n"))
      << run.out;
  EXPECT_EQ("", run.err);
  EXPECT_EQ("", read("CORVANE/TRNEW/NOISE.QVX"));
}

// A full disk ends the run with status 128 once the file is done, and no other file is started on
// it.
TEST_F(TrindexTest, FullDiskEndsTheRunWith128) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full on this host";
  write("CORVANE/JOINED.TXT", crlf(joined_line("c/t", "C:\\CORVANE\\C\\T.TXT") +
                                   joined_line("d/u", "C:\\CORVANE\\D\\U.TXT")));
  write("CORVANE/C/T.TXT", message(1) + message(2) + message(3));
  write("CORVANE/D/U.TXT", message(1));
  std::filesystem::create_symlink("/dev/full", world_.host('C', "CORVANE/C/T.QVX"));
  platform::HostRun run = trindex({});
  std::filesystem::remove(world_.host('C', "CORVANE/C/T.QVX"));
  EXPECT_EQ(0, run.exit_code);
  EXPECT_EQ("Index: C:\\CORVANE\\C\\T.TXT\nERROR: Out of disk space.\nTRSYSERROR,TRINDEX,128,28\n",
            run.out);
  EXPECT_FALSE(exists("CORVANE/D/U.QVX"));
}

TEST_F(TrindexTest, StatusLines) {
  write("SELECT.TXT", "c/t\r\n");
  struct Case {
    const char* name;
    std::vector<std::string> args;
    bool joined;
    std::string out;
    std::string err;
  };
  const std::vector<Case> cases = {
      {"selection file missing",
       {"C:\\NOSUCH.TXT"},
       true,
       "TRSYSERROR,TRINDEX,11,2\n",
       "C:\\NOSUCH.TXT: No such file or directory\n"},
      {"missing-message file cannot be opened",
       {"C:\\SELECT.TXT", "C:\\NODIR\\MISSING.TXT"},
       true,
       "TRSYSERROR,TRINDEX,11,2\n",
       "C:\\NODIR\\MISSING.TXT: No such file or directory\n"},
      {"no JOINED.TXT", {}, false, "TRSYSERROR,TRINDEX,12,2\n", ""},
  };
  for (const Case& c : cases) {
    if (c.joined) {
      write("CORVANE/JOINED.TXT", "\r\n");
    } else {
      std::filesystem::remove(world_.host('C', "CORVANE/JOINED.TXT"));
    }
    platform::HostRun run = trindex(c.args);
    EXPECT_EQ(0, run.exit_code) << c.name;
    EXPECT_EQ(c.out, run.out) << c.name;
    EXPECT_EQ(c.err, run.err) << c.name;
  }
}

TEST(TrindexBreakTest, BreakKeyLetsTheCurrentFileFinish) {
  fixtures::LocatedHome home;
  home.write("CORVANE/JOINED.TXT", crlf(joined_line("a/one", "C:\\CORVANE\\A\\ONE.TXT") +
                                        joined_line("a/two", "C:\\CORVANE\\A\\TWO.TXT")));
  home.write("CORVANE/A/ONE.TXT", message(2) + message(1));
  home.write("CORVANE/A/TWO.TXT", message(2) + message(1));
  shared::start_frame("TRINDEX");
  int files_started = 0;
  // A Ctrl-C comes while the first topic file is indexed.
  auto press_break_on_first_file = [&](const char*) {
    if (files_started++ == 0) std::raise(SIGINT);
  };
  testing::internal::CaptureStdout();
  shared::ToolStatus status = index_joined_topics("C:\\CORVANE", nullptr, nullptr,
                                                  shared::break_count(), press_break_on_first_file);
  std::string out = testing::internal::GetCapturedStdout();
  shared::restore_frame();

  EXPECT_EQ(0, status.code);
  EXPECT_EQ(1, files_started);
  EXPECT_EQ("Index: C:\\CORVANE\\A\\ONE.TXT\n", out);
  EXPECT_EQ((std::vector<std::uint32_t>{1, 2}), numbers_of(home.read("CORVANE/A/ONE.QVX")));
  EXPECT_FALSE(home.exists("CORVANE/A/TWO.QVX"));
}

}  // namespace
}  // namespace indexer
