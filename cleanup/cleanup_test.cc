// These tests run TRCLEAN end to end: the built program runs with TRDIR on a
// scratch drive C with a home directory, and both directories are compared file
// by file.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/dos.h"
#include "testkit/testkit.h"

namespace {

namespace fs = std::filesystem;
using Files = std::map<std::string, std::string>;  // name -> bytes

// One row of the table test: the state of TRNEW and TROLD before a run, the environment, and what
// the run must print and leave behind. The rows below fill the members by position, so a new
// member belongs at the end with a default; anywhere else it shifts the values of every row.
struct CleanCase {
  const char* title;
  Files new_files;                  // in TRNEW before the run
  Files old_files;                  // in TROLD before the run
  std::vector<std::string> hidden;  // names in TRNEW given the hidden bit
  bool make_old = true;             // whether TROLD exists
  // The home as TRCLEAN gets it in TRDIR. It must name the same folder as home_host, though the
  // case may differ: one row passes c:\corvane for the host folder CORVANE to show that the
  // printed paths come out in upper case.
  std::string trdir = "C:\\CORVANE";
  std::string home_host = "CORVANE";  // the home's folder on drive C
  std::string out;                    // expected standard output
  // Compared as complete listings with names and bytes, so an unexpected extra file fails a case
  // just as a missing one does.
  Files new_after;
  Files old_after;
  std::vector<std::string> read_only_old = {};  // names in TROLD made read-only
  // Left empty, it demands that standard error be empty; it does not switch the check off.
  std::string err_has = "";                     // standard error holds this
};

// Reads a whole host directory into a map, so that two states compare with one EXPECT_EQ whatever
// order the host lists the entries in. The names keep the case they have on the host.
Files listing(const std::string& dir) {
  Files files;
  std::error_code ec;
  // With the error code given, a directory that cannot be opened yields no entries instead of an
  // exception. A missing directory therefore looks the same as an empty one, which is why the test
  // asks separately whether TROLD exists.
  for (const auto& entry : fs::directory_iterator(dir, ec)) {
    files[entry.path().filename().string()] = testkit::ScratchWorld::read(entry.path().string());
  }
  return files;
}

class TrcleanTest : public ::testing::TestWithParam<CleanCase> {};

// Builds the home on a scratch drive, runs the built program once and compares exit code, both
// streams and both directories. Each row gets its own ScratchWorld, so no row sees the files of
// another.
TEST_P(TrcleanTest, MovesKeepsAndRemoves) {
  const CleanCase& c = GetParam();
  testkit::ScratchWorld world;
  std::string new_host = world.host('C', c.home_host + "/TRNEW");
  std::string old_host = world.host('C', c.home_host + "/TROLD");
  testkit::ScratchWorld::make_dirs(new_host);
  if (c.make_old) testkit::ScratchWorld::make_dirs(old_host);
  for (const auto& [name, bytes] : c.new_files)
    testkit::ScratchWorld::write(new_host + "/" + name, bytes);
  for (const auto& [name, bytes] : c.old_files)
    testkit::ScratchWorld::write(old_host + "/" + name, bytes);
  // The attributes are set only after the files are written, as they need an existing file. A
  // failure ends the test here, because without the read-only bit the move would succeed and the
  // row would check something else.
  for (const auto& name : c.read_only_old) {
    std::string dos_path = "C:\\" + c.home_host + "\\TROLD\\" + name;
    ASSERT_EQ(0, platform::set_attributes(dos_path.c_str(), platform::kAttrReadOnly));
  }
  // Hidden files lie outside the attributes that TRCLEAN searches with, so neither the moving nor
  // the removing step may find them.
  for (const auto& name : c.hidden) {
    std::string dos_path = "C:\\" + c.home_host + "\\TRNEW\\" + name;
    ASSERT_EQ(0, platform::set_attributes(dos_path.c_str(), platform::kAttrHidden));
  }

  // The extra argument shows that TRCLEAN ignores what it does not know.
  platform::HostRun run =
      testkit::run(testkit::bin("trclean"), {"trclean", "ignored"}, {"TRDIR=" + c.trdir});
  // The exit code is 0 even in the rows where a capture stays in TRNEW; that failure shows in the
  // TRSYSERROR line of the output.
  EXPECT_EQ(0, run.exit_code) << run.err;
  EXPECT_TRUE(testkit::same_bytes(c.out, run.out));
  if (c.err_has.empty()) {
    EXPECT_EQ("", run.err);
  } else {
    EXPECT_NE(run.err.find(c.err_has), std::string::npos) << run.err;
  }
  EXPECT_EQ(c.new_after, listing(new_host));
  if (c.make_old) {
    EXPECT_EQ(c.old_after, listing(old_host));
  } else {
    // A run without an archive folder must report it and not create it.
    EXPECT_FALSE(testkit::ScratchWorld::exists(old_host));
  }
}

const std::string kLongHome(48, 'H');  // C:\HHH...: TRNEW\ ends at column 58

INSTANTIATE_TEST_SUITE_P(
    Cases, TrcleanTest,
    ::testing::Values(
        CleanCase{
            "CaptureReplacesOlderCopy",
            {{"NEWMESS.TXT", "new"}},
            {{"NEWMESS.TXT", "old"}},
            {},
            true,
            "C:\\CORVANE",
            "CORVANE",
            "From: C:\\CORVANE\\TRNEW\\NEWMESS.TXT\n  To: C:\\CORVANE\\TROLD\\NEWMESS.TXT\n\n",
            {},
            {{"NEWMESS.TXT", "new"}}},
        CleanCase{"SessionCaptureKeptAsRecover",
                  {{"SESSION.TXT", "raw"}, {"SESSION.QVF", "kept"}, {"NEWMESS.QVX", "x"}},
                  {{"RECOVER.TXT", "older"}},
                  {},
                  true,
                  "C:\\CORVANE",
                  "CORVANE",
                  "From: C:\\CORVANE\\TRNEW\\SESSION.TXT\n  To: C:\\CORVANE\\TROLD\\SESSION.TXT\n\n"
                  "From: C:\\CORVANE\\TRNEW\\SESSION.QVF\n  To: C:\\CORVANE\\TROLD\\RECOVER.TXT\n\n"
                  "Remove: C:\\CORVANE\\TRNEW\\NEWMESS.QVX\n",
                  {},
                  {{"SESSION.TXT", "raw"}, {"RECOVER.TXT", "kept"}}},
        CleanCase{"NoSessionCaptureLeavesRecover",
                  {{"NOTES.DOC", "n"}},
                  {{"RECOVER.TXT", "older"}},
                  {},
                  true,
                  "C:\\CORVANE",
                  "CORVANE",
                  "",
                  {{"NOTES.DOC", "n"}},
                  {{"RECOVER.TXT", "older"}}},
        CleanCase{"DollarExtensionNeedsThreeCharacters",
                  {{"A.BC$", "1"}, {"A.B$", "2"}},
                  {},
                  {},
                  true,
                  "C:\\CORVANE",
                  "CORVANE",
                  "From: C:\\CORVANE\\TRNEW\\A.BC$\n  To: C:\\CORVANE\\TROLD\\A.BC$\n\n",
                  {{"A.B$", "2"}},
                  {{"A.BC$", "1"}}},
        CleanCase{"HiddenFileStays",
                  {{"X.TXT", "hidden"}, {"X.QVF", "hidden too"}},
                  {},
                  {"X.TXT", "X.QVF"},
                  true,
                  "C:\\CORVANE",
                  "CORVANE",
                  "",
                  {{"X.TXT", "hidden"}, {"X.QVF", "hidden too"}},
                  {}},
        CleanCase{"LowerCaseHomePrintsUpperCase",
                  {{"newmail.txt", "m"}, {"newmail.qvf", "f"}},
                  {},
                  {},
                  true,
                  "c:\\corvane",
                  "CORVANE",
                  "From: C:\\CORVANE\\TRNEW\\NEWMAIL.TXT\n  To: C:\\CORVANE\\TROLD\\NEWMAIL.TXT\n\n"
                  "Remove: C:\\CORVANE\\TRNEW\\NEWMAIL.QVF\n",
                  {},
                  {{"NEWMAIL.TXT", "m"}}},
        // Nothing that could not be archived is lost: the session's kept lines
        // stay with the captures, they are named, and the run says so.
        CleanCase{"MissingArchiveNamesWhatStaysAndKeepsTheSessionCopy",
                  {{"SESSION.TXT", "raw"}, {"SESSION.QVF", "kept"}, {"NEWMESS.QVX", "x"}},
                  {},
                  {},
                  false,
                  "C:\\CORVANE",
                  "CORVANE",
                  "From: C:\\CORVANE\\TRNEW\\SESSION.TXT\n  To: C:\\CORVANE\\TROLD\\SESSION.TXT\n\n"
                  "ERROR: Not archived, left in TRNEW: C:\\CORVANE\\TRNEW\\SESSION.TXT.\n"
                  "From: C:\\CORVANE\\TRNEW\\SESSION.QVF\n  To: C:\\CORVANE\\TROLD\\RECOVER.TXT\n\n"
                  "ERROR: Not archived, left in TRNEW: C:\\CORVANE\\TRNEW\\SESSION.QVF.\n"
                  "Remove: C:\\CORVANE\\TRNEW\\NEWMESS.QVX\n"
                  "TRSYSERROR,trclean,41,2\n",
                  {{"SESSION.TXT", "raw"}, {"SESSION.QVF", "kept"}},
                  {},
                  {},
                  "the archive folder C:\\CORVANE\\TROLD ("},
        CleanCase{"ReadOnlyOlderCopyIsNamedAndTheOthersGoOn",
                  {{"NEWMESS.TXT", "new"}, {"NEWMAIL.TXT", "mail"}, {"NEWMESS.QVF", "f"}},
                  {{"NEWMESS.TXT", "old"}},
                  {},
                  true,
                  "C:\\CORVANE",
                  "CORVANE",
                  "From: C:\\CORVANE\\TRNEW\\NEWMAIL.TXT\n  To: C:\\CORVANE\\TROLD\\NEWMAIL.TXT\n\n"
                  "From: C:\\CORVANE\\TRNEW\\NEWMESS.TXT\n  To: C:\\CORVANE\\TROLD\\NEWMESS.TXT\n\n"
                  "ERROR: Not archived, left in TRNEW: C:\\CORVANE\\TRNEW\\NEWMESS.TXT.\n"
                  "Remove: C:\\CORVANE\\TRNEW\\NEWMESS.QVF\n"
                  "TRSYSERROR,trclean,41,13\n",
                  {{"NEWMESS.TXT", "new"}},
                  {{"NEWMESS.TXT", "old"}, {"NEWMAIL.TXT", "mail"}},
                  {"NEWMESS.TXT"},
                  "C:\\CORVANE\\TROLD\\NEWMESS.TXT ("},
        CleanCase{"EveryWorkFileKindRemoved",
                  {{"A.QVX", ""},
                   {"A.QVT", ""},
                   {"A.QVU", ""},
                   {"B.QV", ""},
                   {"C.QXF", "c"},
                   {"NOTES.DOC", "n"}},
                  {},
                  {},
                  true,
                  "C:\\CORVANE",
                  "CORVANE",
                  "Remove: C:\\CORVANE\\TRNEW\\A.QVT\n"
                  "Remove: C:\\CORVANE\\TRNEW\\A.QVU\n"
                  "Remove: C:\\CORVANE\\TRNEW\\A.QVX\n"
                  "Remove: C:\\CORVANE\\TRNEW\\B.QV\n",
                  {{"C.QXF", "c"}, {"NOTES.DOC", "n"}},
                  {}},
        CleanCase{"EmptyNewDirectory", {}, {}, {}, true, "C:\\CORVANE", "CORVANE", "", {}, {}},
        CleanCase{"PathTooLongIsReportedAndLeftAlone",
                  {{"A.TXT", "a"}, {"NEWMESS.TXT", "n"}, {"NEWMESS.QVF", "f"}},
                  {},
                  {},
                  true,
                  "C:\\" + kLongHome,
                  kLongHome,
                  "From: C:\\" + kLongHome + "\\TRNEW\\A.TXT\n  To: C:\\" + kLongHome +
                      "\\TROLD\\A.TXT\n\n"
                      "ERROR: Path too long, left in place: C:\\" +
                      kLongHome +
                      "\\TRNEW\\NEWMESS.TXT.\n"
                      "ERROR: Path too long, left in place: C:\\" +
                      kLongHome + "\\TRNEW\\NEWMESS.QVF.\n" + "TRSYSERROR,trclean,41,-1\n",
                  {{"NEWMESS.TXT", "n"}, {"NEWMESS.QVF", "f"}},
                  {{"A.TXT", "a"}}}),
    [](const ::testing::TestParamInfo<CleanCase>& info) { return std::string(info.param.title); });

// A missing TRNEW is reported on standard output with exit code 0 and no status line. The drive
// must still be empty afterwards, so taking the home lock, which comes before the check, may not
// leave a folder or file either.
TEST(TrcleanHomeTest, HomeWithoutTrnewIsNamedAndNothingIsMade) {
  testkit::ScratchWorld world;
  platform::HostRun run = testkit::run(testkit::bin("trclean"), {"trclean"}, {"TRDIR=C:\\NOSUCH"});
  EXPECT_EQ(0, run.exit_code);
  EXPECT_EQ("ERROR: Could not open: C:\\NOSUCH\\TRNEW.\n", run.out);
  EXPECT_TRUE(fs::is_empty(world.host('C')));
}

TEST(TrcleanHomeTest, WaitsForAnotherRunInTheHomeBeforeMovingAnything) {
  testkit::ScratchWorld world("C");
  testkit::ScratchWorld::write(world.host('C', "CORVANE/TRNEW/NEWMESS.TXT"), "capture");
  testkit::ScratchWorld::make_dirs(world.host('C', "CORVANE/TROLD"));
  const std::string waiting = "Waiting for another Corvane run to finish...\n";
  platform::FileLock other_run;
  // The lock must be held before the child starts, or the child would find the home free and never
  // wait.
  ASSERT_EQ(other_run.acquire("C:\\CORVANE\\TRLOCK.LCK", false), 1);
  // The output goes to a file because it has to be read while the child is still running.
  const std::string output = world.host('C', "CLEAN.OUT");
  platform::HostChild clean;
  ASSERT_EQ(clean.start(testkit::bin("trclean"), {"trclean"},
                        {"TRDIR=C:\\CORVANE", "TRDRIVES=" + world.drives()}, output),
            0);
  bool said = false;
  // Polls for at most 2000 times 10 ms, about 20 seconds, and stops as soon as the file holds
  // exactly the waiting line. Equality rather than a search also shows that no move has been
  // announced yet.
  for (int i = 0; i < 2000 && !said; ++i) {
    said = testkit::ScratchWorld::read(output) == waiting;
    if (!said) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(said) << testkit::ScratchWorld::read(output);
  // Checked while the lock is still held; after the release the child may move the capture at any
  // moment.
  EXPECT_TRUE(testkit::ScratchWorld::exists(world.host('C', "CORVANE/TRNEW/NEWMESS.TXT")));
  other_run.release();
  int code = -1;
  ASSERT_EQ(clean.wait(&code), 0);
  EXPECT_EQ(code, 0);
  // The waiting line appears once and the normal record follows it, so the run carries on after
  // the wait instead of giving up.
  EXPECT_EQ(
      waiting + "From: C:\\CORVANE\\TRNEW\\NEWMESS.TXT\n  To: C:\\CORVANE\\TROLD\\NEWMESS.TXT\n\n",
      testkit::ScratchWorld::read(output));
  EXPECT_EQ("capture", testkit::ScratchWorld::read(world.host('C', "CORVANE/TROLD/NEWMESS.TXT")));
}

// No TRDIR is passed, and a system configuration file could supply a home, so the test is skipped
// where one exists. The home is located before the lock is taken, so the run ends with 55 without
// touching any directory.
TEST(TrcleanHomeTest, MissingTrdirEndsWith55) {
  if (testkit::system_config_present()) GTEST_SKIP() << "a system configuration file is there";
  testkit::ScratchWorld world;
  platform::HostRun run = testkit::run(testkit::bin("trclean"), {"trclean"}, {});
  EXPECT_EQ(55, run.exit_code);
  EXPECT_EQ("\n\n\n\n\nCould not locate ZIV!\n\n\n\n\n", run.out);
}

}  // namespace
