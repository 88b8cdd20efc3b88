/*
 * Checks the drive table, its notes, path resolution and the current directories against real
 * folders in a scratch world. The table is one process-wide state, and loading it resets the
 * current drive and each drive's directory. Loading also reads the process's working directory, so
 * a test that depends on that directory must enter it before it loads a table. Expected results
 * keep the case of the host names, while missing names come out in upper case.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "platform/drives.h"
#include "platform/process.h"
#include "testkit/testkit.h"

namespace fs = std::filesystem;

namespace {

using testkit::ScratchWorld;

// Runs the body with the process's working directory at `dir`, then
// restores it.
class InWorkingDir {
 public:
  // The initialiser saves the old directory before the body changes it; the other way round, the
  // destructor would restore the wrong one.
  explicit InWorkingDir(const fs::path& dir) : saved_(fs::current_path()) { fs::current_path(dir); }
  ~InWorkingDir() { fs::current_path(saved_); }

 private:
  fs::path saved_;
};

// Takes what get_current_dir takes: 0 for the current drive, 1 to 26 for A to Z, or a letter. The
// failure text cannot pass for a directory, since a real one starts with a letter and ":\".
std::string current_dir(int drive) {
  char buf[platform::kMaxDosPath];
  if (platform::get_current_dir(drive, buf, sizeof buf) != 0) return "<fails>";
  return buf;
}

TEST(DriveTable, ParsesLettersInEitherCaseAndNormalisesFolders) {
  ScratchWorld world("CA");
  // The trailing "//" is dropped and "/./sub/.." folds away as text alone, so the folder "sub"
  // need not exist.
  std::string table = "c=" + world.host('C') + "//;a=" + world.host('A') + "/./sub/..";
  ASSERT_EQ(0, platform::load_drive_table(table.c_str()));
  EXPECT_EQ(world.host('C'), platform::drive_host_root('C'));
  EXPECT_EQ(world.host('A'), platform::drive_host_root('a'));
  EXPECT_FALSE(platform::drive_exists('D'));
  EXPECT_EQ("", platform::drive_host_root('D'));
}

TEST(DriveTable, RelativeFolderIsTakenFromWorkingDir) {
  ScratchWorld world("C");
  // The relative folder is made absolute at load, so the working directory has to be in place
  // before the next call.
  InWorkingDir in(world.root());
  ASSERT_EQ(0, platform::load_drive_table("C=c"));
  EXPECT_EQ(world.host('C'), platform::drive_host_root('C'));
}

// Both texts leave C=/ alone, but only the second is an error: an empty text, or one of semicolons
// only, returns 0. In "garbage;1=/x" the first entry has no '=' in second place and the second has
// no letter before it.
TEST(DriveTable, EmptyOrUnusableSpecMeansRootAsC) {
  ASSERT_EQ(0, platform::load_drive_table(""));
  EXPECT_EQ("/", platform::drive_host_root('C'));
  EXPECT_EQ('C', platform::current_drive());
  EXPECT_EQ(-1, platform::load_drive_table("garbage;1=/x"));
  EXPECT_EQ("/", platform::drive_host_root('C'));
  EXPECT_FALSE(platform::drive_exists('G'));
  // Goes back to the configured table, so that this test's root-only table does not stay in force.
  platform::load_drive_table(nullptr);
}

TEST(DriveTable, NotesTellATableWithoutADriveAndTheEnvironmentWinningOverTheFile) {
  // The notes also consult the system configuration file, whose own TRDRIVES could change what the
  // rows without a user file expect.
  if (testkit::system_config_present()) GTEST_SKIP() << "a system configuration file is there";
  ScratchWorld world("CA");
  const std::string table = world.drives();
  const std::string file = world.config_file();
  const std::string form =
      "\nA drive table is X=HOSTDIR entries separated by ';', such as "
      "C=/home/me/dos;A=/media/floppy.\n";
  const std::string root_alone = ", so drive C: is the host's root folder / alone." + form;
  const std::string wins = "TRDRIVES in the environment wins over the drive table of " + file;
  // Lower-case letters, a trailing '/' and "/c/../a" normalise to the same table, so the row that
  // uses this text expects no note about the environment winning.
  const std::string same_table = "c=" + world.host('C') + "/;a=" + world.root() + "/c/../a";
  struct Case {
    const char* name;
    const char* env;  // null: not in the environment
    // An empty text means that no configuration file is written for the row.
    std::string file_text;
    std::string notes;
  };
  const Case cases[] = {
      {"a table of the environment", table.c_str(), "", ""},
      {"a word", "foo", "", "TRDRIVES in the environment (foo) lists no drive" + root_alone},
      {"a DOS path", "C:/path", "",
       "TRDRIVES in the environment (C:/path) lists no drive" + root_alone},
      {"empty", "", "", "TRDRIVES in the environment is empty" + root_alone},
      {"a letter without its folder", "C=;D", "",
       "TRDRIVES in the environment (C=;D) lists no drive" + root_alone},
      {"another table in the file", table.c_str(), "TRDRIVES=C=/elsewhere\n",
       wins + " (C=/elsewhere): unset it to take the file's.\n"},
      {"no drive over the file's", "foo", "TRDRIVES=" + table + "\n",
       "TRDRIVES in the environment (foo) lists no drive" + root_alone + wins + " (" + table +
           "): unset it to take the file's.\n"},
      {"the file's table spelled otherwise", same_table.c_str(), "TRDRIVES=" + table + "\n", ""},
      {"the file's without a drive", nullptr, "TRDRIVES=C:\\DOS\n",
       "TRDRIVES of " + file + " (C:\\DOS) lists no drive" + root_alone},
      {"the file's", nullptr, "TRDRIVES=" + table + "\n", ""},
      {"none at all", nullptr, "TRDIR=C:\\CORVANE\n", ""},
  };
  // The notes read the environment and the files afresh on each call and not the loaded table, so
  // the rows need no reload between them.
  for (const Case& c : cases) {
    platform::set_env("TRDRIVES", c.env);
    // Without this, a row with no file text would still see the file of the row before it.
    fs::remove(file);
    if (!c.file_text.empty()) ScratchWorld::write(file, c.file_text);
    EXPECT_EQ(platform::drive_table_notes(), c.notes) << c.name;
  }
  // Unlike the notes, drive_table_listed answers from the loaded table, so each change of the
  // variable needs a reload before it shows.
  platform::set_env("TRDRIVES", "foo");
  platform::load_drive_table(nullptr);
  EXPECT_FALSE(platform::drive_table_listed());
  platform::set_env("TRDRIVES", table.c_str());
  platform::load_drive_table(nullptr);
  EXPECT_TRUE(platform::drive_table_listed());
}

TEST(DriveTable, CurrentDriveIsLongestPrefixOfWorkingDir) {
  ScratchWorld world("C");
  // These folders must exist, because the process enters them below.
  ScratchWorld::make_dirs(world.host('C', "corvane/trnew"));
  ScratchWorld::make_dirs(world.host('C', "corvane-x"));
  // D is nested inside C, and the deeper folder wins.
  std::string table = "C=" + world.host('C') + ";D=" + world.host('C', "corvane");
  {
    // Both drives hold this directory, but D's folder is the longer prefix and leaves "trnew" as
    // its current directory. C was not chosen, so it stays at its root.
    InWorkingDir in(world.host('C', "corvane/trnew"));
    ASSERT_EQ(0, platform::load_drive_table(table.c_str()));
    EXPECT_EQ('D', platform::current_drive());
    EXPECT_EQ("D:\\trnew", current_dir(0));
    EXPECT_EQ("C:\\", current_dir('C'));
  }
  {
    // Only whole components count: "corvane-x" is not below "corvane".
    InWorkingDir in(world.host('C', "corvane-x"));
    ASSERT_EQ(0, platform::load_drive_table(table.c_str()));
    EXPECT_EQ('C', platform::current_drive());
    EXPECT_EQ("C:\\corvane-x", current_dir(0));
  }
  {
    // A path outside every drive maps to the first listed one, at its root.
    InWorkingDir in(fs::temp_directory_path());
    // Q is listed before C, which shows that the fallback follows the order of listing and not the
    // alphabet.
    std::string spec2 = "Q=" + world.host('C', "corvane") + ";C=" + world.host('C');
    ASSERT_EQ(0, platform::load_drive_table(spec2.c_str()));
    EXPECT_EQ('Q', platform::current_drive());
    EXPECT_EQ("Q:\\", current_dir(0));
  }
}

TEST(DriveTable, UnlistedDriveIsNotReady) {
  ScratchWorld world("C");
  platform::Resolved r;
  // Cleared first, so that the ENOENT checked below must come from the call.
  errno = 0;
  EXPECT_EQ(-1, platform::resolve_path("D:\\X.TXT", &r));
  EXPECT_EQ(ENOENT, errno);
  EXPECT_EQ(-1, platform::set_current_drive('D'));
  EXPECT_EQ(ENOENT, errno);
  EXPECT_EQ('C', platform::current_drive());
  EXPECT_EQ(-1, platform::change_dir("D:\\"));
  char buf[16];
  EXPECT_EQ(-1, platform::get_current_dir('D', buf, sizeof buf));
}

// The rows reach the different ways a path is found: as spelled, by a lookup of the last name in a
// folder spelled as it exists, and name by name. For "C:\corvane\trold\new.txt", "corvane" is
// found, "trold" is not, and from there on names are put in upper case without a lookup, giving
// corvane/TROLD/NEW.TXT.
TEST(ResolvePath, FindsHostNamesWithoutRegardToCase) {
  ScratchWorld world("C");
  ScratchWorld::write(world.host('C', "corvane/trnew/File.Txt"), "x");
  const struct {
    const char* path;
    const char* dos_path;
    const char* host;  // below the drive folder
    bool exists;
  } cases[] = {
      {"C:\\corvane\\trnew\\File.Txt", "C:\\corvane\\trnew\\File.Txt", "corvane/trnew/File.Txt",
       true},
      {"C:\\CORVANE\\TRNEW\\FILE.TXT", "C:\\corvane\\trnew\\File.Txt", "corvane/trnew/File.Txt",
       true},
      {"c:/CorVane/TrNeW/file.txt", "C:\\corvane\\trnew\\File.Txt", "corvane/trnew/File.Txt", true},
      {"\\CORVANE\\TRNEW", "C:\\corvane\\trnew", "corvane/trnew", true},
      {"C:\\corvane\\trnew\\FILE.TXT", "C:\\corvane\\trnew\\File.Txt", "corvane/trnew/File.Txt",
       true},
      {"C:\\corvane\\trnew\\new.txt", "C:\\corvane\\trnew\\NEW.TXT", "corvane/trnew/NEW.TXT",
       false},
      // Missing components are taken in upper case, from the first one on.
      {"C:\\corvane\\trold\\new.txt", "C:\\corvane\\TROLD\\NEW.TXT", "corvane/TROLD/NEW.TXT",
       false},
      {"C:\\CORVANE\\TRNEW\\file.txt\\x", "C:\\corvane\\trnew\\File.Txt\\X",
       "corvane/trnew/File.Txt/X", false},
      {"C:\\", "C:\\", "", true},
      {"C:\\..\\..", "C:\\", "", true},
  };
  for (const auto& c : cases) {
    platform::Resolved r;
    // A missing file is no failure here: the call returns 0 and reports it through the exists
    // field.
    ASSERT_EQ(0, platform::resolve_path(c.path, &r)) << c.path;
    EXPECT_EQ('C', r.drive);
    EXPECT_EQ(c.dos_path, r.dos_path) << c.path;
    EXPECT_EQ(world.host('C', c.host), r.host_path) << c.path;
    EXPECT_EQ(c.exists, r.exists) << c.path;
  }
  platform::Resolved r;
  EXPECT_EQ(-1, platform::resolve_path("", &r));
}

// Needs a host file system that tells case apart, since the three names must be three files. "Abc"
// is found by its exact spelling without a scan of the folder. "aBC" has no exact match, and ABC
// sorts before Abc and abc because upper-case letters have the lower byte values.
TEST(ResolvePath, ExactSpellingWinsOverOtherCase) {
  ScratchWorld world("C");
  ScratchWorld::write(world.host('C', "abc"), "lower");
  ScratchWorld::write(world.host('C', "ABC"), "upper");
  ScratchWorld::write(world.host('C', "Abc"), "mixed");
  platform::Resolved r;
  ASSERT_EQ(0, platform::resolve_path("C:\\Abc", &r));
  EXPECT_EQ(world.host('C', "Abc"), r.host_path);
  // With no exact spelling, the first name in byte order wins, so the answer is
  // stable.
  ASSERT_EQ(0, platform::resolve_path("C:\\aBC", &r));
  EXPECT_EQ(world.host('C', "ABC"), r.host_path);
}

TEST(CurrentDirs, AreKeptPerDrive) {
  ScratchWorld world("CA");
  ScratchWorld::make_dirs(world.host('C', "corvane/trnew"));
  ScratchWorld::make_dirs(world.host('A', "disk1"));
  ScratchWorld::write(world.host('A', "disk1/tarvo.exe"), "MZ");
  // The paths without a drive letter below count on C being current.
  ASSERT_EQ('C', platform::current_drive());

  ASSERT_EQ(0, platform::change_dir("\\CORVANE\\TRNEW"));
  // With no separator after "A:", the path goes on from A's own directory, which is still the
  // root.
  ASSERT_EQ(0, platform::change_dir("A:DISK1"));
  // chdir on another drive leaves the current drive alone.
  EXPECT_EQ('C', platform::current_drive());
  EXPECT_EQ("C:\\corvane\\trnew", current_dir(0));
  EXPECT_EQ("A:\\disk1", current_dir('A'));
  // Drive number 1 means A, as in DOS's numbering, so it must agree with the letter.
  EXPECT_EQ("A:\\disk1", current_dir(1));

  platform::Resolved r;
  ASSERT_EQ(0, platform::resolve_path("A:TARVO.EXE", &r));
  EXPECT_TRUE(r.exists);
  EXPECT_EQ("A:\\disk1\\tarvo.exe", r.dos_path);
  // Starts from C's directory corvane\trnew: ".." leaves corvane, and the missing TROLD is added
  // in upper case.
  ASSERT_EQ(0, platform::resolve_path("..\\TROLD", &r));
  EXPECT_EQ("C:\\corvane\\TROLD", r.dos_path);

  ASSERT_EQ(0, platform::set_current_drive('a'));
  EXPECT_EQ("A:\\disk1", current_dir(0));
  ASSERT_EQ(0, platform::resolve_path("TARVO.EXE", &r));
  EXPECT_TRUE(r.exists);
  // A is current by now, so this moves A from disk1 to its root and leaves C's directory as it
  // was.
  ASSERT_EQ(0, platform::change_dir(".."));
  EXPECT_EQ("A:\\", current_dir(0));
  EXPECT_EQ("C:\\corvane\\trnew", current_dir('C'));
}

// The missing name and the plain file both resolve, and change_dir then refuses them because its
// target must exist and be a folder. The empty path already fails to resolve. The last check shows
// that a refused change leaves the stored directory alone.
TEST(CurrentDirs, ChangeDirNeedsAnExistingDirectory) {
  ScratchWorld world("C");
  ScratchWorld::write(world.host('C', "plain.txt"), "x");
  errno = 0;
  EXPECT_EQ(-1, platform::change_dir("\\MISSING"));
  EXPECT_EQ(ENOENT, errno);
  EXPECT_EQ(-1, platform::change_dir("\\PLAIN.TXT"));
  EXPECT_EQ(-1, platform::change_dir(""));
  EXPECT_EQ("C:\\", current_dir(0));
}

// The size counts the terminating null: six characters and one more make 7. The length is checked
// before anything is copied, so a short buffer gets an error and not a cut-off path.
TEST(CurrentDirs, BufferMustHoldTheText) {
  ScratchWorld world("C");
  ScratchWorld::make_dirs(world.host('C', "abc"));
  ASSERT_EQ(0, platform::change_dir("\\ABC"));
  char buf[8];
  EXPECT_EQ(-1, platform::get_current_dir(0, buf, 6));  // "C:\abc" needs 7
  ASSERT_EQ(0, platform::get_current_dir(0, buf, 7));
  EXPECT_STREQ("C:\\abc", buf);
}

}  // namespace
