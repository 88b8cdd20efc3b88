// These tests run INSTTR as a program in a scratch DOS world: C: is the hard
// disk, A: holds the distribution, and the replies come on standard input.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "installer/layout.h"
#include "platform/host_process.h"
#include "testkit/terminal_dialogue.h"
#include "testkit/testkit.h"

namespace {

namespace fs = std::filesystem;
using installer::kDistribution;
using testkit::ScratchWorld;

// The data files of the distribution are the support files; the rest are
// the programs.
bool is_data_file(const installer::DistributionFile& row) {
  return row.place == installer::Place::kSupport;
}

// The replies of the opening dialogue: both screens, the install drive,
// the directory and its confirmation, the source drive.
std::string opening(const std::string& drive = "C\n", const std::string& dir = "\\\ny\n",
                    const std::string& source = "A\n") {
  // One reply to a line. With the defaults the input is c, c, C, \, y, A; a test appends the
  // replies that its own options ask for.
  return "c\nc\n" + drive + dir + source;
}

std::size_t count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  // The search goes on one character after each hit, so overlapping occurrences count too: aa is
  // found twice in aaa.
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
    ++n;
  }
  return n;
}

class InsttrTest : public ::testing::Test {
 protected:
  InsttrTest() : world_("CA") {}

  std::string c(const std::string& relative) const { return world_.host('C', relative); }
  std::string a(const std::string& relative) const { return world_.host('A', relative); }
  std::string log_path(const std::string& program) const {
    return world_.root() + "/" + program + ".log";
  }

  // A program that records its argument count, arguments and exact
  // environment in <root>/<name>.log, says that it ran and exits.
  void put_recording_program(const std::string& host_path, const std::string& name, int exit_code) {
    ScratchWorld::write(host_path,
                        "#!/bin/sh\n"
                        "log='" +
                            log_path(name) +
                            "'\n"
                            "printf '%s\\n' \"$#\" \"$@\" -- > \"$log\"\n"
                            // PATH is a DOS name in there: host commands by full path.
                            "/usr/bin/tr '\\0' '\\n' < /proc/$$/environ >> \"$log\"\n"
                            "echo '" +
                            name +
                            " ran'\n"
                            "exit " +
                            std::to_string(exit_code) + "\n");
    fs::permissions(host_path, fs::perms::owner_exec, fs::perm_options::add);
  }

  // Puts the distribution on A:: the data files as shipped, SETUPTR and TARVO
  // as recording programs, and the other programs as small stand-in files.
  void put_distribution(int setup_exit = 0) {
    for (const auto& row : kDistribution) {
      if (is_data_file(row)) {
        fs::copy_file(std::string(CORVANE_SOURCE_DIR) + "/dist/" + row.name, a(row.name));
      } else {
        ScratchWorld::write(a(row.name), std::string("#!/bin/sh\necho ") + row.name + "\n");
      }
    }
    // These two replace small scripts that the loop has just written under the same names, so they
    // have to come after it.
    put_recording_program(a("SETUPTR.EXE"), "setuptr", setup_exit);
    // The installer itself does not end with 7 in these tests, so an exit code of 7 shows that
    // TARVO.EXE took over the process.
    put_recording_program(a("TARVO.EXE"), "tarvo", 7);
  }

  // Makes what a run with -d would leave behind, so that a step which needs the directories can be
  // tested without that run. CORVANE itself comes into being as their parent.
  void make_tree() {
    for (const char* dir : {"TRNEW", "TROLD", "TRSUPP", "TRTOOLS"}) {
      ScratchWorld::make_dirs(c(std::string("CORVANE/") + dir));
    }
  }

  platform::HostRun insttr(const std::vector<std::string>& args, const std::string& input,
                           std::vector<std::string> env = {}) {
    std::vector<std::string> argv{"INSTTR"};
    argv.insert(argv.end(), args.begin(), args.end());
    return testkit::run(testkit::bin("insttr"), argv, env, input);
  }

  ScratchWorld world_;
};

// Runs INSTTR on a pseudo-terminal of its own, as a person runs it in a
// terminal window, in the scratch world.
class InsttrTerminal : public testkit::TerminalDialogue {
 public:
  InsttrTerminal(const ScratchWorld& world, const std::vector<std::string>& args)
      : TerminalDialogue(
            "INSTTR", testkit::bin("insttr"), with_name(args),
            {"TRDRIVES=" + world.drives(), "XDG_CONFIG_HOME=" + world.config_home(), "TERM=dumb"}) {
  }

 private:
  static std::vector<std::string> with_name(const std::vector<std::string>& args) {
    std::vector<std::string> argv{"INSTTR"};
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
  }
};

constexpr char kMapQuestion[] =
    "C:\\CORVANE\\TRTOOLS\\HELP.TRD differs from the map that INSTTR writes.\nReplace it?\nY)es or "
    "N)o";

// Compared with the whole output, so a change of the usage text has to be repeated here letter for
// letter.
constexpr char kUsage[] =
    "Usage: insttr [-c] [-d] [-m] [-a] [-l]\n\nc)opy files\ninstall d)irectories\ncreate filter "
    "and help m)ap files\nedit a)utoexe.bat\ncreate l)ogon.tsc\n\nFor example: insttr -c -l will "
    "copy new files and create a new LogOn.Tsc file\n\n";

// The first argument alone decides this: the -d behind it is a valid option, yet it is not run, as
// the missing CORVANE directory shows. The input is empty because the usage comes before the
// opening dialogue.
TEST_F(InsttrTest, AFirstArgumentWithoutOptionMarkShowsTheUsage) {
  for (const char* first : {"x", "x-c", "c"}) {
    auto r = insttr({first, "-d"}, "");
    EXPECT_EQ(r.exit_code, 0) << first;
    EXPECT_EQ(r.out, kUsage) << first;
  }
  EXPECT_FALSE(ScratchWorld::exists(c("CORVANE")));
}

// An argument counts when it starts with - or / and its second character names a step. plain has
// an l in second place but no mark, /-c has a mark but a second one behind it, and -cl selects the
// copying only, since its third character is not looked at.
TEST_F(InsttrTest, OptionsSelectStepsByTheirSecondCharacter) {
  put_distribution();
  struct Case {
    std::vector<std::string> args;
    std::string input;  // after the opening dialogue
    bool makes_directories;
    bool copies;
  };
  const Case cases[] = {
      {{"-q"}, "", false, false},       {{"-C"}, "", false, false},  // letters are lower case
      {{"-d", "x-c"}, "", true, false}, {{"/d", "plain", "/-c"}, "", true, false},
      {{"-cl"}, "n\nc\n", false, true},
  };
  for (const Case& k : cases) {
    std::string name = k.args[0] + (k.args.size() > 1 ? " " + k.args[1] : "");
    // The copy step does not make the directories it copies into, so they have to be there first.
    if (k.copies) make_tree();
    auto r = insttr(k.args, opening() + k.input);
    EXPECT_EQ(r.exit_code, 0) << name << "\n" << r.out;
    // 29 is the length of the prompt with its reply and line end. rfind takes the last such
    // prompt, the one for the source drive, so `tail` holds what the options themselves printed.
    std::string tail = r.out.substr(r.out.rfind("Please enter drive letter: A\n") + 29);
    EXPECT_EQ(tail.find("Install C:\\CORVANE: ") != std::string::npos, k.makes_directories) << name;
    EXPECT_EQ(tail.find("From: ") != std::string::npos, k.copies) << name;
    EXPECT_EQ(tail.find("Corvane comes with two command scripts"), std::string::npos) << name;
    if (!k.copies && !k.makes_directories) {
      EXPECT_EQ(tail, "") << name;
    }
    // Without this the next case would find the directories of this one.
    fs::remove_all(c("CORVANE"));
  }
}

// The input stops after the reply to the first screen. The second screen then meets the end of the
// input, which is treated as an abort by the user and ends with exit code 0.
TEST_F(InsttrTest, TheEndOfTheRepliesEndsTheInstallation) {
  // Standard input that ends would leave a question waiting for ever.
  auto r = insttr({"-q"}, "c\n");
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_TRUE(
      r.out.ends_with("Your VEQ password.\n\nPress <C> to continue installation or <^C> "
                      "to abort.\n\nAborted by user.\n"))
      << r.out;
}

TEST_F(InsttrTest, DriveRepliesIgnoreNonLettersAndAskAgainForAnInvalidDrive) {
  // The replies 1 and the empty line are passed over without a new prompt, and q is taken as Q and
  // refused. The line "any" answers the wait for a key, after which the question comes again and c
  // is accepted.
  auto r = insttr({"-q"}, opening("1\n\nq\nany\nc\n"));
  EXPECT_EQ(r.exit_code, 0);
  const std::string invalid =
      "Please enter drive letter: Q\nInvalid drive or drive not ready.\nPlease be sure the drive "
      "door is closed.\nPress <Space-Bar> to continue. . .\n\nCorvane needs to be installed";
  EXPECT_NE(r.out.find(invalid), std::string::npos) << r.out;
  EXPECT_EQ(count(r.out, "Please enter drive letter: "), 3u);  // Q, C, then A
  EXPECT_NE(r.out.find("Please enter drive letter: C\n"), std::string::npos);
  EXPECT_NE(r.out.find("Install Corvane in: C:\\CORVANE\nY)es, N)o or <^C>.\n\n"),
            std::string::npos);
  // Beside the designed text, standard error says what is wrong with Q:.
  EXPECT_EQ(r.err, "Drive Q: is not in the drive table: TRDRIVES lists " + world_.drives() + ".\n");

  // A drive whose folder is gone is named with its folder.
  const std::string gone = world_.root() + "/gone";
  // E: is in the drive table this time, but its folder was never made. The empty line answers the
  // wait for a key and C takes the place of the refused drive.
  auto folder = insttr({"-q"}, opening("E\n\nC\n"), {"TRDRIVES=" + world_.drives() + ";E=" + gone});
  EXPECT_EQ(folder.exit_code, 0);
  EXPECT_EQ(folder.err, "Drive E: is the host folder " + gone + ", which is not there.\n");
}

// Mounts a tmpfs on a drive's folder for the life of a test (mounting needs
// root) and unmounts it before the scratch world goes.
class SmallDisk {
 public:
  SmallDisk(const std::string& folder, const std::string& size) : folder_(folder) {
    ScratchWorld::make_dirs(folder);
    // mount needs an existing folder, hence the make_dirs before it. When it fails, mounted_ stays
    // false: the test is skipped and the destructor leaves the folder alone.
    mounted_ = testkit::run("/bin/mount",
                            {"mount", "-t", "tmpfs", "-o", "size=" + size, "tmpfs", folder}, {})
                   .exit_code == 0;
  }
  ~SmallDisk() {
    if (mounted_) testkit::run("/bin/umount", {"umount", folder_}, {});
  }
  bool mounted() const { return mounted_; }

 private:
  std::string folder_;
  bool mounted_ = false;
};

TEST(InsttrDiskTest, RefusesADriveWithLessThan450000BytesFree) {
  ScratchWorld w("ADE");
  // Locals are destroyed in reverse order, so the disks must be declared after `w` to be unmounted
  // before it goes. In pages of 4096 bytes the two sizes are 109 and 110 pages, the nearest ones
  // on either side of 450,000 bytes.
  SmallDisk small(w.host('D'), "436k");   // 446,464 bytes
  SmallDisk enough(w.host('E'), "440k");  // 450,560 bytes
  if (!small.mounted() || !enough.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here";
  // The room is checked as soon as the drive is chosen: the input holds no directory reply, just
  // the one line that answers the wait for a key. The run then ends with 1, before -d gets its
  // turn.
  auto refused = testkit::run(testkit::bin("insttr"), {"INSTTR", "-d"}, {}, "c\nc\nD\nany reply\n");
  EXPECT_EQ(refused.exit_code, 1);
  EXPECT_TRUE(refused.out.ends_with(
      "Please enter drive letter: D\nYour D: drive only has 446464 bytes free.\nThe Corvane "
      "System requires at least 450000 bytes.\nPress <Space-Bar> to continue. . .\n"))
      << refused.out;
  auto accepted = testkit::run(testkit::bin("insttr"), {"INSTTR", "-d"}, {}, "c\nc\nE\n\\\ny\nA\n");
  EXPECT_EQ(accepted.exit_code, 0) << accepted.out;
  EXPECT_TRUE(accepted.out.ends_with("Install E:\\CORVANE\\TRTOOLS: Installed.\n"));
}

TEST_F(InsttrTest, DirectoryRepliesAreCheckedAndConfirmed) {
  const std::string too_long = "\\" + std::string(35, 'D');
  const std::string longest = "\\" + std::string(34, 'D');
  ScratchWorld::make_dirs(c("USR"));
  ScratchWorld::make_dirs(c(longest.substr(1)));
  auto r = insttr({"-q"},
                  opening("C\n", "USR\n" + too_long + "\n\\usr\nx\n\nn\n" + longest + "\\\nYes\n"));
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_NE(r.out.find("Directory: The directory must start from the root directory.\n"
                       "Invalid directory:USR\n\nINSTTR needs to know which directory"),
            std::string::npos);
  EXPECT_NE(r.out.find("The directory name may be at most 35 characters long.\nInvalid "
                       "directory:" +
                       too_long + "\n"),
            std::string::npos);
  EXPECT_NE(r.out.find("Install Corvane in: C:\\usr\\CORVANE\n"), std::string::npos);
  EXPECT_NE(r.out.find("Install Corvane in: C:" + longest + "\\CORVANE\n"), std::string::npos);
  EXPECT_EQ(count(r.out, "Please enter full directory name"), 4u);

  auto aborted = insttr({"-q"}, opening("C\n", "\n"));
  EXPECT_EQ(aborted.exit_code, 0);
  EXPECT_TRUE(aborted.out.ends_with("Directory: \nAborted by user.\n")) << aborted.out;
}

// The directory named must be there: CORVANE is made in it. One that is
// not, or a plain file of that name, is refused with the reason and the
// question again, before anything is made.
TEST_F(InsttrTest, ADirectoryThatIsNotThereIsAskedForAgain) {
  put_distribution();
  ScratchWorld::write(c("NOTES"), "a plain file");
  auto r = insttr({"-d"}, opening("C\n", "\\MISSING\\\n/notes\n\\\ny\n"));
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_NE(r.out.find("Directory: C:\\MISSING does not exist.\nInvalid directory:\\MISSING\\\n"
                       "\nINSTTR needs to know which directory"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("Directory: C:/notes is not a directory.\nInvalid directory:/notes\n\n"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(count(r.out, "Please enter full directory name"), 3u);
  EXPECT_EQ(r.out.find("Could not install."), std::string::npos);
  EXPECT_NE(r.out.find("Install C:\\CORVANE\\TRTOOLS: Installed.\n"), std::string::npos);
  EXPECT_FALSE(ScratchWorld::exists(c("MISSING")));
  // Standard error says where the directory was looked for on this host.
  EXPECT_NE(
      r.err.find("Looking for C:\\MISSING (" + c("MISSING") + "): No such file or directory."),
      std::string::npos)
      << r.err;

  // When the replies end at the repeated question, the run aborts as it always
  // does.
  auto ended = insttr({"-d"}, opening("C\n", "\\MISSING\n"));
  EXPECT_EQ(ended.exit_code, 0);
  EXPECT_TRUE(ended.out.ends_with("Directory: \nAborted by user.\n")) << ended.out;
}

TEST_F(InsttrTest, ASlashDirectoryGivesSlashesInEveryComposedName) {
  ScratchWorld::make_dirs(c("usr"));
  // The directory is typed with a slash at its end. That slash is dropped, but the kind of
  // separator is kept and used in all the names checked below.
  auto r = insttr({"-d", "-m"}, opening("C\n", "/usr/\ny\n"));
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_NE(r.out.find("Install Corvane in: C:/usr/CORVANE\n"), std::string::npos);
  EXPECT_NE(r.out.find("Install C:/usr/CORVANE/TRTOOLS: Installed.\n"), std::string::npos);
  EXPECT_NE(r.out.find("Creating: C:/USR/CORVANE/TRTOOLS/TRFILTER.TRD\n"), std::string::npos);
  std::string filter = ScratchWorld::read(c("usr/CORVANE/TRTOOLS/TRFILTER.TRD"));
  // rfind limited to position 0 compares the beginning of the file, so the first of its three
  // lines is checked here. The directory keeps the case it was typed in, while corvane is in lower
  // case.
  EXPECT_EQ(
      filter.rfind("C:/usr/corvane/trnew/session.txt p C:/usr/corvane/trsupp/keeplist.fil\r\n", 0),
      0u)
      << filter;
}

TEST_F(InsttrTest, MakesTheDirectoriesOrFindsThemThere) {
  auto fresh = insttr({"-d"}, opening());
  EXPECT_EQ(fresh.exit_code, 0);
  EXPECT_NE(fresh.out.find("Install C:\\CORVANE: Installed.\nInstall C:\\CORVANE\\TRNEW: "
                           "Installed.\nInstall C:\\CORVANE\\TROLD: Installed.\nInstall "
                           "C:\\CORVANE\\TRSUPP: Installed.\nInstall C:\\CORVANE\\TRTOOLS: "
                           "Installed.\n"),
            std::string::npos);
  EXPECT_TRUE(fs::is_directory(c("CORVANE/TRTOOLS")));

  fs::remove(c("CORVANE/TROLD"));
  // The step accepts whatever already has the name, even a plain file, so the run below still
  // reports all five names as existing and ends with 0.
  ScratchWorld::write(c("CORVANE/TROLD"), "a plain file");
  auto again = insttr({"-d"}, opening());
  EXPECT_EQ(again.exit_code, 0);
  EXPECT_EQ(count(again.out, ": Already Exists.\n"), 5u);

  // A name that cannot be made (a dangling link) counts 2 in an option run.
  fs::remove(c("CORVANE/TRNEW"));
  // The name is taken by the link, so the directory cannot be made, while a look through the link
  // finds nothing there.
  fs::create_symlink(world_.root() + "/nowhere", c("CORVANE/TRNEW"));
  auto failed = insttr({"-d", "-d"}, opening());
  // The option is given twice and the step runs twice. TRNEW alone fails, giving 2 in each pass,
  // and an option run ends with the sum: 2 + 2 = 4.
  EXPECT_EQ(failed.exit_code, 4);
  EXPECT_EQ(count(failed.out, "Install C:\\CORVANE\\TRNEW: Could not install.\n"), 2u);
}

TEST_F(InsttrTest, MapFilesAreWrittenAndReplaced) {
  make_tree();
  const std::string help = testkit::crlf(
      "Introduction,\t\t\t\t\tC:\\corvane\\trsupp\\qvintro.txt\n"
      "Quick Start,\t\t\t\t\tC:\\corvane\\trsupp\\qvquik.txt\n"
      "Key Chart,\t\t\t\t\tC:\\corvane\\trsupp\\qvkeys.txt\n"
      "Customer Support,\t\t\t\tC:\\corvane\\trsupp\\qvsupp.txt\n"
      "Tarvo Script Command Summary,\tC:\\corvane\\trsupp\\qvtrvocs.txt\n"
      "What are Tarvo Scripts,\t\t\tC:\\corvane\\trsupp\\qvscrpt.txt\n");
  const std::string filter = testkit::crlf(
      "C:\\corvane\\trnew\\session.txt p C:\\corvane\\trsupp\\keeplist.fil\n"
      "C:\\corvane\\trnew\\newmess.txt d C:\\corvane\\trsupp\\veq.del\n"
      "C:\\corvane\\trnew\\newmail.txt d C:\\corvane\\trsupp\\veq.del\n");
  // With a file already in place the run has to replace it; the comparison of all bytes below
  // fails if some of this text remains.
  ScratchWorld::write(c("CORVANE/TRTOOLS/HELP.TRD"), "an older and much longer help map\r\n\r\n");
  // The second -m writes over the files of the first, so both messages appear twice and the files
  // must still hold each line once.
  auto r = insttr({"-m", "-m"}, opening());
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(count(r.out,
                  "Creating: C:\\CORVANE\\TRTOOLS\\HELP.TRD\nCreating: "
                  "C:\\CORVANE\\TRTOOLS\\TRFILTER.TRD\n"),
            2u);
  EXPECT_TRUE(testkit::same_bytes(help, ScratchWorld::read(c("CORVANE/TRTOOLS/HELP.TRD"))));
  EXPECT_TRUE(testkit::same_bytes(filter, ScratchWorld::read(c("CORVANE/TRTOOLS/TRFILTER.TRD"))));

  fs::remove_all(c("CORVANE/TRTOOLS"));
  // -m comes first and cannot create its file, which ends the program with exit code 1 on the
  // spot. No line about a directory may follow, although -d would have made the missing one.
  auto missing = insttr({"-m", "-d"}, opening());
  EXPECT_EQ(missing.exit_code, 1);
  EXPECT_TRUE(
      missing.out.ends_with("Creating: C:\\CORVANE\\TRTOOLS\\HELP.TRD\nErrors write data "
                            "files: 1\n"));
}

const std::string kMarker = "REM ** The following command was added or modified by INSTTR **\r\n";

TEST_F(InsttrTest, EditsAutoexecKeepingABackup) {
  const std::string old = "@ECHO OFF\r\nPROMPT $P$G\r\nPATH C:\\DOS\r\n";
  const std::string edited =
      "@ECHO OFF\r\nPROMPT $P$G\r\n" + kMarker + "SET TRDIR=C:\\CORVANE\r\nPATH C:\\DOS\r\n";
  ScratchWorld::write(c("AUTOEXEC.BAT"), old);
  // Stands in the place of the backup, to show that a backup from earlier is replaced by the file
  // as it was before this edit.
  ScratchWorld::write(c("AUTOEXEC.BAK"), "an older backup");
  // The additional C answers the question of this step for the drive that holds AUTOEXEC.BAT; it
  // is asked separately from the install drive.
  auto r = insttr({"-a"}, opening() + "C\n");
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_TRUE(r.out.ends_with("Please enter drive letter: C\nEdit of AUTOEXEC.BAT completed.\n"));
  EXPECT_TRUE(testkit::same_bytes(edited, ScratchWorld::read(c("AUTOEXEC.BAT"))));
  EXPECT_TRUE(testkit::same_bytes(old, ScratchWorld::read(c("AUTOEXEC.BAK"))));

  // The second edit finds the line of the first and adds nothing.
  auto twice = insttr({"-a"}, opening() + "C\n");
  EXPECT_EQ(twice.exit_code, 0);
  EXPECT_TRUE(testkit::same_bytes(edited, ScratchWorld::read(c("AUTOEXEC.BAT"))));
  // The backup is renewed even when the edit adds nothing. After a second run both files hold the
  // edited text, and the text from before the first edit is gone.
  EXPECT_TRUE(testkit::same_bytes(edited, ScratchWorld::read(c("AUTOEXEC.BAK"))));
}

TEST_F(InsttrTest, AnEditWithoutAutoexecMakesOneAndADriveNotListedIsNamed) {
  // A backup found without its batch file is the only copy of something.
  ScratchWorld::write(a("AUTOEXEC.BAK"), "old backup");
  auto r = insttr({"-a"}, opening() + "A\n");
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_TRUE(
      r.out.ends_with("Please enter drive letter: A\nThere was no A:\\AUTOEXEC.BAT: "
                      "INSTTR made it.\nEdit of AUTOEXEC.BAT completed.\n"))
      << r.out;
  EXPECT_TRUE(testkit::same_bytes(kMarker + "SET TRDIR=C:\\CORVANE\r\n",
                                  ScratchWorld::read(a("AUTOEXEC.BAT"))));
  // A run that finds no batch file has nothing to save, so it must not touch the backup.
  EXPECT_EQ(ScratchWorld::read(a("AUTOEXEC.BAK")), "old backup");

  // Q: is not a drive of the table: the run fails as designed, and standard
  // error says why.
  auto q = insttr({"-a"}, opening() + "Q\n");
  // Unlike the opening dialogue, this question is not repeated for an unknown drive: the step
  // fails, and its result of 1 becomes the exit code.
  EXPECT_EQ(q.exit_code, 1);
  EXPECT_TRUE(
      q.out.ends_with("Please enter drive letter: Q\nCould not open: "
                      "Q:\\AUTOEXEC.BAT\nEdit aborted.\n"))
      << q.out;
  EXPECT_NE(
      q.err.find("Drive Q: is not in the drive table: TRDRIVES lists " + world_.drives() + "."),
      std::string::npos)
      << q.err;
}

// Runs the logon step on a template of the test's own.
class LogonTest : public InsttrTest {
 protected:
  // The logon step reads its template from TRSUPP on the install drive and writes the script
  // beside it, so the directory must exist before a test puts a template there.
  LogonTest() { make_tree(); }
  void put_template(const std::string& name, const std::string& text) {
    ScratchWorld::write(c("CORVANE/TRSUPP/" + name), testkit::crlf(text));
  }
  std::string logon() const { return ScratchWorld::read(c("CORVANE/TRSUPP/LOGON.TSC")); }
};

TEST_F(LogonTest, FillsEachFieldOnceAndKeepsTheScriptToItsOwner) {
  // The first three lines ask for one field each. The fourth uses the user name again without a
  // question, and the fifth has two markers, the second of which stays as it is. NETDIAL.TSC is
  // the template for Tymnet, chosen with T below.
  put_template("NETDIAL.TSC",
               "DIAL @TYMNET'S PHONE@\nSEND \"@USER ID@^M\"\nSEND \"@PASSWORD@^M\"\n"
               "SHOW \"@USER ID@ is on\"\n@USER ID@ @PASSWORD@\n");
  ScratchWorld::write(c("CORVANE/TRSUPP/LOGON.TSC"), "an old script, readable by all\r\n");
  // The old script can be read by everyone, so the check for 0600 further down also shows that its
  // permissions are not carried over to the new one.
  fs::permissions(c("CORVANE/TRSUPP/LOGON.TSC"), fs::perms(0644));
  const std::string replies =
      "x\n1\nT\n"                // x and 1 are ignored
      "555-1234   \ny\n"         // trailing blanks go
      "  jdoe\nn\n  jdoe \nY\n"  // asked again after n; leading blanks stay
      "s3cret\nyes\nc\n";
  auto r = insttr({"-l"}, opening() + replies);
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_TRUE(testkit::same_bytes(
      testkit::crlf("DIAL 555-1234\nSEND \"  jdoe^M\"\nSEND \"s3cret^M\"\nSHOW \"  jdoe is "
                    "on\"\n  jdoe @PASSWORD@\n"),
      logon()));
  EXPECT_EQ(fs::status(c("CORVANE/TRSUPP/LOGON.TSC")).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_FALSE(ScratchWorld::exists(c("CORVANE/TRSUPP/LOGON.$$$")));
  // Twice because the first answer was declined with n, not because the name occurs three times in
  // the template: a confirmed answer is kept for the later markers.
  EXPECT_EQ(count(r.out, "Please enter your VEQ user name: "), 2u);
  EXPECT_EQ(count(r.out, "Please enter your VEQ password: "), 1u);
  EXPECT_NE(r.out.find("\nTymnet Selected\nCreating LOGON.TSC.\nPlease stand by. . .\n\n"),
            std::string::npos);
  EXPECT_NE(r.out.find("Please verify Tymnet's telephone number: 555-1234\n"), std::string::npos);
  // One star for each of the 6 characters of s3cret, so the user can check the length but not the
  // text.
  EXPECT_NE(r.out.find("Please verify your VEQ password: ******\n"), std::string::npos);
  EXPECT_EQ(r.out.find("s3cret"), std::string::npos);
  EXPECT_TRUE(
      r.out.ends_with("\nYou can now use LOGON.TSC to log-on to VEQ.\n\nIf you need to "
                      "edit LOGON.TSC, use a text editor that keeps its\nCR LF line ends (on "
                      "this machine: " +
                      c("CORVANE/TRSUPP/LOGON.TSC") +
                      ").\nPress <C> to "
                      "continue installation or <^C> to abort.\n"))
      << r.out;
}

// With TRECHO set, for a transcript, each piped reply follows its question as a
// terminal shows it, and a secret shows as nothing.
TEST_F(LogonTest, TrechoWritesEachPipedReplyAfterItsQuestion) {
  put_template("NETDIAL.TSC", "SEND \"@USER ID@\"\nSEND \"@PASSWORD@\"\n");
  auto r = insttr({"-l"}, opening() + "x\nt\njdoe  \ny\nPa55word\ny\nc\n", {"TRECHO=1"});
  EXPECT_EQ(r.exit_code, 0) << r.out;
  for (const std::string shown :
       {"Press <C> to continue installation or <^C> to abort.\nc\n",
        "Please enter drive letter: C\n\n\n", "\n\nDirectory: \\\n\n\nInstall Corvane in: ",
        "Y)es, N)o or <^C>.y\n\n\n", "to abort installation.\n?: x\nt\n",
        "Please enter your VEQ user name: jdoe  \nIs this correct?",
        "Please enter your VEQ password: \nIs this correct?"}) {
    EXPECT_NE(r.out.find(shown), std::string::npos) << shown << "\n" << r.out;
  }
  EXPECT_EQ(r.out.find("Pa55word"), std::string::npos) << r.out;
  // The reply is the letter's echo, so the letter shows once.
  EXPECT_EQ(count(r.out, "Please enter drive letter: "), 2u);
  EXPECT_EQ(r.out.find("C\nC\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("A\nA\n"), std::string::npos) << r.out;
  EXPECT_TRUE(testkit::same_bytes("SEND \"jdoe\"\r\nSEND \"Pa55word\"\r\n", logon()));
}

TEST_F(LogonTest, BlankAnswersAndPlainTemplates) {
  put_template("LINEDIAL.TSC", "ATZ\nSEND \"@USER ID@\"\nSEND \"@USER ID@\"\n");
  // d chooses the direct line, whose template is LINEDIAL.TSC. The three blanks are cut to an
  // empty answer and confirmed with y before jdoe is asked for at the second marker.
  auto blank = insttr({"-l"}, opening() + "d\n   \ny\njdoe\ny\nc\n");
  EXPECT_EQ(blank.exit_code, 0) << blank.out;
  EXPECT_NE(blank.out.find("script file.Direct Dial Selected\n"), std::string::npos);
  // An answer of blanks fills nothing and is asked again at the next marker.
  EXPECT_TRUE(testkit::same_bytes(testkit::crlf("ATZ\nSEND \"\"\nSEND \"jdoe\"\n"), logon()));

  // The line has the keyword but no '@', so it is copied unchanged and no question is asked; the
  // replies hold nothing but the choice and the last c.
  put_template("LINEDIAL.TSC", "ATZ\nSEND \"USER ID\"\n");
  auto plain = insttr({"-l"}, opening() + "D\nc\n");
  EXPECT_EQ(plain.exit_code, 0);
  EXPECT_EQ(plain.out.find("Please enter your"), std::string::npos);
  EXPECT_TRUE(testkit::same_bytes(testkit::crlf("ATZ\nSEND \"USER ID\"\n"), logon()));
}

TEST_F(LogonTest, MalformedTemplateLinesEndTheInstaller) {
  struct Case {
    std::string template_text;
    std::string replies;
    int exit_code;
    std::string message;
    std::string kept;
  };
  const std::string split = std::string(72, 'x') + "@USER ID@\n";  // cut after "@USER I"
  // A template is read in parts of at most 79 characters. After 72 x's the first part ends in
  // @USER I, which holds no whole keyword, so no question is asked and the code is 129. After 71
  // it ends in @USER ID: the name is asked for, but the closing '@' lies in the next part and the
  // code is 128.
  const Case cases[] = {
      {"ATZ\n@@\n", "", 129, "Invalid script file!\nAborting installation.\n", "ATZ\n"},
      {"ATZ\nSEND @USER ID\n", "jdoe\ny\n", 128,
       "Invalid script file entry!\nAborting installation.\n", "ATZ\n"},
      {split, "", 129, "Invalid script file!\nAborting installation.\n", ""},
      {std::string(71, 'x') + "@USER ID@\n", "jdoe\ny\n", 128,
       "Invalid script file entry!\nAborting installation.\n", ""},
  };
  for (const Case& k : cases) {
    put_template("NETDIAL.TSC", k.template_text);
    auto r = insttr({"-l"}, opening() + "t\n" + k.replies);
    EXPECT_EQ(r.exit_code, k.exit_code) << k.template_text;
    EXPECT_TRUE(r.out.ends_with(k.message)) << r.out;
    // The lines finished before the bad one stay in LOGON.TSC: ATZ in the first two cases, nothing
    // in those where the first line fails.
    EXPECT_TRUE(testkit::same_bytes(testkit::crlf(k.kept), logon())) << k.template_text;
  }

  fs::remove(c("CORVANE/TRSUPP/NETDIAL.TSC"));
  // A template that cannot be opened gives 1 and does not end the run, so the second -l asks
  // again: 1 + 1 = 2.
  auto missing = insttr({"-l", "-l"}, opening() + "t\nt\n");
  EXPECT_EQ(missing.exit_code, 2);
  EXPECT_TRUE(missing.out.ends_with("Creating LOGON.TSC.\nPlease stand by. . .\n\n"));

  put_template("NETDIAL.TSC", "@USER ID@\n");
  // An Escape at the choice of the script aborts like <^C>, with exit code 0 and not with a
  // failure of the step.
  auto escaped = insttr({"-l"}, opening() + "\x1b\n");
  EXPECT_EQ(escaped.exit_code, 0);
  EXPECT_TRUE(escaped.out.ends_with("\nAborted by user.\n"));
}

TEST_F(InsttrTest, CopyOverwritesWithoutAskingAndStopsAtAReadOnlyFile) {
  put_distribution();
  make_tree();
  ScratchWorld::write(c("CORVANE/TRSUPP/VEQ.DEL"), "older list");
  // n declines a directory of the PATH for Tarvo, so it goes to TRTOOLS, and c answers the screen
  // that says so. No further reply is given, which works only as long as -c copies over existing
  // files without asking.
  auto r = insttr({"-c"}, opening() + "n\nc\n");
  EXPECT_EQ(r.exit_code, 0) << r.out;
  // One line for each row of kDistribution; a file added to or taken from the table changes this
  // number.
  EXPECT_EQ(count(r.out, "From: "), 26u);
  EXPECT_NE(r.out.find("From: A:TARVO.EXE      To: C:\\CORVANE\\TRTOOLS\\TARVO.EXE\n"),
            std::string::npos);
  EXPECT_EQ(r.out.find("Copy over"), std::string::npos);
  EXPECT_NE(r.out.find("(C:\\CORVANE\\TRTOOLS\\TARVO).\n\n"), std::string::npos);
  for (const auto& row : kDistribution) {
    if (!is_data_file(row)) continue;
    EXPECT_TRUE(
        testkit::same_bytes(ScratchWorld::read(a(row.name)),
                            ScratchWorld::read(c(std::string("CORVANE/TRSUPP/") + row.name))))
        << row.name;
  }
  // put_distribution asks for no execute permission on this program, so the bit has to come from
  // the installer's own handling of the copy.
  auto perms = fs::status(c("CORVANE/TRTOOLS/TRINDEX.EXE")).permissions();
  EXPECT_NE(perms & fs::perms::owner_exec, fs::perms::none);

  fs::permissions(c("CORVANE/TRTOOLS/SETUPTR.EXE"), fs::perms::owner_write,
                  fs::perm_options::remove);
  // The copying stops at the file it cannot write: the output ends with the message for
  // SETUPTR.EXE, the text of errno behind it. The 2 is the result of the copy step.
  auto read_only = insttr({"-c"}, opening() + "n\nc\n");
  EXPECT_EQ(read_only.exit_code, 2);
  EXPECT_TRUE(
      read_only.out.ends_with("To: C:\\CORVANE\\TRTOOLS\\SETUPTR.EXE\nCopy Error: Could "
                              "not open destination file: Permission denied\n"))
      << read_only.out;
}

TEST_F(InsttrTest, AsksForTheDiskettesAsTheyAreNeeded) {
  put_distribution();
  make_tree();
  for (const char* program : {"TARVO.EXE", "INSTTR.EXE", "SETUPTR.EXE"}) fs::remove(a(program));
  // n and c settle Tarvo's place. At the diskette prompt neither c nor the empty line helps, as
  // the file is still missing, so the prompt comes back each time until the Escape aborts.
  auto r = insttr({"-c"}, opening() + "n\nc\n" + "c\n\n\x1b\n");
  EXPECT_EQ(r.exit_code, 0);
  const std::string prompt =
      "\nInsert the diskette labeled \"Install\" in A: drive and\nthen press <C> to continue or "
      "<^C> to abort installation.\n";
  // The first prompt and one more after each of the two replies that did not bring the file.
  EXPECT_EQ(count(r.out, prompt), 3u);
  EXPECT_TRUE(r.out.ends_with(prompt + "\nAborted by user.\n"));
}

TEST_F(InsttrTest, ListsThePathAndPlacesTarvoInTheChosenDirectory) {
  put_distribution();
  make_tree();
  ScratchWorld::make_dirs(c("BIN"));
  // y asks for the PATH list, 2 picks C:\BIN and n declines it, which shows the list again; 2 and
  // y then settle it.
  auto r = insttr({"-c"}, opening() + "y\n2\nn\n2\ny\n", {"PATH=C:\\DOS;;C:\\BIN;"});
  EXPECT_EQ(r.exit_code, 0) << r.out;
  // The value is shown as it is, empty pieces included, but the numbers count the real
  // directories: C:\BIN is 2, although it is the third piece of the value.
  const std::string listing =
      "Your current path is:\n\nPATH=C:\\DOS;;C:\\BIN;\n\n   1: C:\\DOS\n   2: C:\\BIN\n\nSelect "
      "a numbered directory or press <Enter> to abort: ";
  EXPECT_EQ(count(r.out, listing + "\n\nCopy Tarvo.Exe to: C:\\BIN\nY)es or N)o\n?"), 2u);
  EXPECT_NE(r.out.find("From: A:TARVO.EXE      To: C:\\BIN\\TARVO.EXE\n"), std::string::npos);
  EXPECT_TRUE(ScratchWorld::exists(c("BIN/TARVO.EXE")));
  EXPECT_FALSE(ScratchWorld::exists(c("CORVANE/TRTOOLS/TARVO.EXE")));

  // An empty reply to the last page of the list aborts the whole installation instead of falling
  // back to TRTOOLS.
  auto none = insttr({"-c"}, opening() + "y\n\n", {"PATH=C:\\DOS"});
  EXPECT_EQ(none.exit_code, 0);
  EXPECT_TRUE(none.out.ends_with("to abort: \nAborted by user.\n"));
  // No PATH is given here, so there is nothing to list, and the yes leads to the same abort.
  auto no_path = insttr({"-c"}, opening() + "y\n");
  EXPECT_EQ(no_path.exit_code, 0);
  EXPECT_TRUE(no_path.out.ends_with("PATH? Y)es or N)o.\n\n\nAborted by user.\n"));
}

TEST_F(InsttrTest, TheHostsOwnPathIsOfferedAsTheDosPathsOfItsDrivesFolders) {
  put_distribution();
  make_tree();
  ScratchWorld::make_dirs(c("BIN"));
  ScratchWorld::make_dirs(c("USR/BIN"));
  // /usr/bin lies outside every drive, a relative folder depends on where
  // the shell stands: neither is offered.
  const std::string value = "/usr/bin:" + c("BIN") + "::relative/bin:" + c("USR/BIN") + "/";
  // Of the five pieces, one of them empty, two lie in the folder of C: and are numbered 1 and 2.
  // The slash at the end of the last one is dropped, which makes it C:\USR\BIN, and 2 picks it.
  auto r = insttr({"-c"}, opening() + "y\n2\ny\n", {"PATH=" + value});
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_NE(r.out.find("Your current path is:\n\nPATH=" + value +
                       "\n\n   1: C:\\BIN\n   2: C:\\USR\\BIN\n\nSelect a numbered directory or "
                       "press <Enter> to abort: \n\nCopy Tarvo.Exe to: C:\\USR\\BIN\n"),
            std::string::npos)
      << r.out;
  EXPECT_TRUE(ScratchWorld::exists(c("USR/BIN/TARVO.EXE")));

  // When no PATH directory is on a drive, the installer says so, and Tarvo
  // stays in TRTOOLS with the command that starts it on this host.
  auto none = insttr({"-c"}, opening() + "y\nc\n", {"PATH=/usr/bin:/bin"});
  // No number is asked for when nothing can be offered: after y the next reply is already the c
  // for the screen about TRTOOLS.
  EXPECT_EQ(none.exit_code, 0) << none.out;
  EXPECT_NE(none.out.find("PATH=/usr/bin:/bin\n\nNone of these directories is on a drive of the "
                          "drive table (TRDRIVES),\nso Tarvo.Exe stays in the TRTools directory.\n"
                          "\nCorvane will be copied to the TRTools directory"),
            std::string::npos)
      << none.out;
  EXPECT_NE(none.out.find("To: C:\\CORVANE\\TRTOOLS\\TARVO.EXE\n"), std::string::npos);
  // The host's spelling of the command goes to standard error, apart from the DOS names of the
  // dialogue on standard output.
  EXPECT_NE(none.err.find("On this host the command is " + c("CORVANE/TRTOOLS/TARVO.EXE") +
                          "\n(or add " + c("CORVANE/TRTOOLS") + " to your PATH)."),
            std::string::npos)
      << none.err;
}

TEST_F(InsttrTest, PagesALongPath) {
  put_distribution();
  make_tree();
  ScratchWorld::make_dirs(c("D25"));
  std::string path = "PATH=";  // 25 directories in 116 characters
  // Nine entries of 4 characters and sixteen of 5 make 116, which is below the 129 characters that
  // are read, so no directory is cut off.
  for (int i = 1; i <= 25; ++i) path += "\\D" + std::to_string(i) + ";";
  // A page ends after 20 entries. Its prompt does not say "to abort", because Enter shows the next
  // page here and aborts only at the last one.
  const std::string page = "  20: \\D20\n\nSelect a numbered directory or press <Enter>: ";
  // Enter at the page prompt lists the rest; 25 then picks the last one.
  auto rest = insttr({"-q", "-c"}, opening() + "y\n\n25\ny\n", {path});
  EXPECT_EQ(rest.exit_code, 0) << rest.out;
  EXPECT_NE(rest.out.find(page + "  21: \\D21\n"), std::string::npos);
  EXPECT_NE(rest.out.find("  25: \\D25\n\nSelect a numbered directory or press <Enter> to "
                          "abort: \n\nCopy Tarvo.Exe to: \\D25\n"),
            std::string::npos);
  // \D25 names no drive; the file is expected on C:, where the directory was made.
  EXPECT_TRUE(ScratchWorld::exists(c("D25/TARVO.EXE")));
  // A number at the page prompt picks at once.
  auto third = insttr({"-c"}, opening() + "y\n3\nn\n0\n", {path});
  // After 3 is declined with n, the list starts again from its first page, where the 0 is read.
  EXPECT_EQ(third.exit_code, 0);
  EXPECT_NE(third.out.find(page + "\n\nCopy Tarvo.Exe to: \\D3\n"), std::string::npos);
  EXPECT_EQ(third.out.find("  21: "), std::string::npos);
  EXPECT_TRUE(third.out.ends_with(page + "\nAborted by user.\n"));  // 0 picks none
}

TEST_F(InsttrTest, RefusesAPathDirectoryTooLongForTarvo) {
  put_distribution();
  make_tree();
  const std::string long_dir = "C:\\" + std::string(68, 'L');  // 71 + '\' + 9 > 79
  // The 1 is refused before a confirmation is asked for, so the next reply, 2, is already a new
  // choice and y confirms C:\DOS. Two letters fewer would have been accepted: 69 + 1 + 9 = 79.
  auto r = insttr({"-c"}, opening() + "y\n1\n2\ny\n", {"PATH=" + long_dir + ";C:\\DOS"});
  EXPECT_EQ(r.exit_code, 2) << r.out;  // C:\DOS does not exist: the copy fails
  EXPECT_NE(r.out.find("is longer than 79 characters: Tarvo.Exe cannot be copied to that "
                       "directory.\nPlease choose another directory.\n"),
            std::string::npos);
  EXPECT_NE(r.out.find("Copy Tarvo.Exe to: C:\\DOS\n"), std::string::npos);
}

// The replies of a whole installation after the opening dialogue, on a
// clean disk with AUTOEXEC.BAT and the Tymnet template.
const std::string kFullRunReplies =
    "c\n"        // the directory list
    "y\n2\ny\n"  // Tarvo goes to C:\BIN, the second PATH directory
    "y\nC\n"     // edit AUTOEXEC.BAT on C:
    "t\n"        // Tymnet
    "555-1234\ny\nveqnet\ny\njdoe\ny\ns3cret\ny\nc\n"
    "c\n"   // the setup screen
    "c\n";  // the closing text

TEST_F(InsttrTest, AFullRunInstallsAndHandsOverToTarvo) {
  put_distribution();
  ScratchWorld::make_dirs(c("BIN"));
  ScratchWorld::write(c("AUTOEXEC.BAT"), "@ECHO OFF\r\nSET TEMP=C:\\TMP\r\n");
  // The same home in another spelling is rewritten without a question, and the
  // user's own lines are kept.
  ScratchWorld::write(world_.config_file(),
                      "# my own note\nTRDIR=c:/corvane/\n\nTRDRIVES=C=/elsewhere\n# the end\n");
  auto r = insttr({}, opening() + kFullRunReplies,
                  {"PATH=C:\\DOS;C:\\BIN", "HOME=" + world_.root(), "TRDIR=D:\\OLD"});
  // The process became TARVO.EXE, which ended with its own code.
  EXPECT_EQ(r.exit_code, 7) << r.out;
  EXPECT_TRUE(
      r.out.ends_with("\nINSTTR is finished installing Corvane and will now call\n"
                      "Corvane (Tarvo).  We hope that Corvane serves you well, and wish "
                      "you\nmany good hours of reading on VEQ.\n\nThank you for your "
                      "support!\n\nPress <C> to continue installation or <^C> to abort.\n"
                      "tarvo ran\n"))
      << r.out;
  EXPECT_NE(r.out.find("\nINSTTR will install the following directories:\n\n     C:\\CORVANE\n"
                       "     C:\\CORVANE\\TRNEW\n     C:\\CORVANE\\TROLD\n     "
                       "C:\\CORVANE\\TRSUPP\n     C:\\CORVANE\\TRTOOLS\n\n"),
            std::string::npos);
  EXPECT_EQ(count(r.out, "From: "), 26u);
  // The setup screen tells SETUPTR's eight pages, the sending ones too,
  // before SETUPTR runs.
  const std::size_t setup_screen = r.out.find(
      "\nINSTTR will now call SETUP to allow you to customize Corvane's\n"
      "parameters.  SETUP shows the parameters of Corvane on a form of\n"
      "eight pages, where you can look at each parameter and change it\n"
      "to suit your system.\n\n");
  EXPECT_NE(setup_screen, std::string::npos) << r.out;
  EXPECT_LT(r.out.find("the server for sending\nmail, the user name you log on to them with, and "
                       "your name and\naddress for the replies you send.",
                       setup_screen),
            r.out.find("setuptr ran\n"));
  EXPECT_EQ(r.out.find("s3cret"), std::string::npos);

  // The setup lasts: the drive table in force and the home are written into the
  // user's configuration file in place of its two lines, and are shown as
  // written.
  const std::string conf =
      "# my own note\nTRDIR=C:\\CORVANE\n\nTRDRIVES=" + world_.drives() + "\n# the end\n";
  EXPECT_TRUE(testkit::same_bytes(conf, ScratchWorld::read(world_.config_file())));
  EXPECT_NE(r.out.find("\nINSTTR will now write the configuration file\n" + world_.config_file() +
                       "\nso that every program of Corvane finds its drives and its home "
                       "directory\nin any later shell:\n\n" +
                       conf + "\nWrote " + world_.config_file() + ".\n"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(r.out.find("Replace it?"), std::string::npos);

  // Where the user's own files are goes along, as the drive table does.
  const std::string drives = "HOME=" + world_.root() + "\nXDG_CONFIG_HOME=" + world_.config_home() +
                             "\nTRDRIVES=" + world_.drives() + "\n";
  EXPECT_EQ(ScratchWorld::read(log_path("setuptr")),
            "1\nVEQ_NAME:jdoe\n--\nPATH=C:\\CORVANE\\TRTOOLS\nTRDIR=C:\\CORVANE\n" + drives);
  EXPECT_EQ(ScratchWorld::read(log_path("tarvo")),
            "0\n--\nPATH=C:\\CORVANE\\TRTOOLS\nTRDIR=C:\\CORVANE\n" + drives);

  EXPECT_TRUE(testkit::same_bytes(
      "@ECHO OFF\r\n" + kMarker + "SET TRDIR=C:\\CORVANE\r\nSET TEMP=C:\\TMP\r\n",
      ScratchWorld::read(c("AUTOEXEC.BAT"))));
  std::string script = ScratchWorld::read(c("CORVANE/TRSUPP/LOGON.TSC"));
  EXPECT_NE(script.find("DIAL 555-1234\r\n"), std::string::npos) << script;
  EXPECT_NE(script.find("SEND \"veqnet^M\"\r\n"), std::string::npos);
  EXPECT_NE(script.find("SEND \"s3cret^M\"\r\n"), std::string::npos);
  EXPECT_EQ(script.find('@'), std::string::npos);
  // TARVO.EXE is in C:\BIN only, so that is the program that ran.
  EXPECT_TRUE(ScratchWorld::exists(c("BIN/TARVO.EXE")));
  EXPECT_FALSE(ScratchWorld::exists(c("CORVANE/TRTOOLS/TARVO.EXE")));
  for (const char* file : {"TRTOOLS/HELP.TRD", "TRTOOLS/TRFILTER.TRD", "TRTOOLS/SETUPTR.EXE",
                           "TRTOOLS/TRUPDATE.EXE", "TRSUPP/QVSCRPT.TXT", "TRSUPP/VEQ.DEL"}) {
    EXPECT_TRUE(ScratchWorld::exists(c(std::string("CORVANE/") + file))) << file;
  }
}

TEST_F(InsttrTest, AFailingSetupEndsTheRunBeforeTarvo) {
  // SETUPTR ends with 2. run_setup turns each code other than 0 into 1, so the installer ends with
  // 1 and the 2 appears only in the message.
  put_distribution(2);
  // A template that never asks for the user name.
  ScratchWorld::write(a("LINEDIAL.TSC"), "DIAL @VEQ's PHONE@\r\nSEND \"@PASSWORD@\"\r\n");
  // No place for a configuration file: the settings are shown instead.
  auto r = insttr({}, opening() + "c\nn\nc\nn\nd\n5551234\ny\npw\ny\nc\nc\n", {"XDG_CONFIG_HOME="});
  EXPECT_EQ(r.exit_code, 1) << r.out;
  EXPECT_NE(r.out.find("Neither XDG_CONFIG_HOME nor HOME is set, so INSTTR writes no "
                       "configuration\nfile. Set these two variables in every shell that runs "
                       "Corvane:\n\n# Corvane's setup"),
            std::string::npos)
      << r.out;
  // Without a place for the file the installer must not make the directory either.
  EXPECT_FALSE(ScratchWorld::exists(world_.config_home()));
  EXPECT_NE(r.out.find("Skipping edit of AUTOEXEC.BAT\n"), std::string::npos);
  EXPECT_TRUE(
      r.out.ends_with("setuptr ran\nC:\\CORVANE\\TRTOOLS\\SETUPTR failed:2.\nErrors "
                      "setup Corvane: 1\n"))
      << r.out;
  EXPECT_FALSE(ScratchWorld::exists(log_path("tarvo")));
  // The user name was never asked for, so SETUPTR still gets its one argument, with nothing behind
  // the colon.
  EXPECT_EQ(ScratchWorld::read(log_path("setuptr")).rfind("1\nVEQ_NAME:\n--\n", 0), 0u);
}

TEST_F(InsttrTest, AConfigurationFileNamingAnotherHomeIsReplacedOnlyWhenTheUserSaysSo) {
  const std::string other = "# mine\nTRDIR=D:\\ELSEWHERE\n";
  for (const char answer : {'n', 'y'}) {
    SCOPED_TRACE(answer);
    // Each run starts on a clean disk (the first run moved the distribution
    // away).
    fs::remove_all(c("CORVANE"));
    for (const auto& entry : fs::directory_iterator(world_.host('A'))) fs::remove(entry.path());
    put_distribution();
    ScratchWorld::write(world_.config_file(), other);
    auto r = insttr(
        {}, opening() + "c\nn\nc\nn\nd\n5551234\ny\njdoe\ny\npw\ny\nc\n" + answer + "\nc\nc\n");
    EXPECT_EQ(r.exit_code, 7) << r.out;  // TARVO.EXE's own code: the run went on
    EXPECT_NE(r.out.find("The file there now names another home directory:\n\nTRDIR=D:\\ELSEWHERE"
                         "\n\nReplace it? Y)es or N)o\n\n"),
              std::string::npos)
        << r.out;
    std::string now = ScratchWorld::read(world_.config_file());
    if (answer == 'n') {
      EXPECT_EQ(now, other);
      // Before Tarvo starts on the new home, the installer says that later
      // shells keep the old one, and what would change that.
      EXPECT_NE(r.out.find("The configuration file is left as it was.\n"
                           "Later shells that do not set TRDIR will use the home directory it "
                           "names,\nD:\\ELSEWHERE; only the Tarvo that INSTTR starts now works on "
                           "C:\\CORVANE.\nTo use C:\\CORVANE in a later shell, set there\n\n"
                           "TRDRIVES=" +
                           world_.drives() + "\nTRDIR=C:\\CORVANE\n\nor put these two lines in " +
                           world_.config_file() + "\nin place of its TRDRIVES and TRDIR lines.\n"),
                std::string::npos)
          << r.out;
      EXPECT_LT(r.out.find("Later shells"), r.out.find("INSTTR will now call SETUP"));
    } else {
      // Its own lines stay; TRDIR is rewritten in place and TRDRIVES added.
      EXPECT_EQ(now, "# mine\nTRDIR=C:\\CORVANE\nTRDRIVES=" + world_.drives() + "\n");
      EXPECT_EQ(r.out.find("Later shells"), std::string::npos);
    }
  }
}

// A configuration file that is there but cannot be read (here a folder of
// that name) is not written over unseen: the settings are shown instead.
TEST_F(InsttrTest, AConfigurationFileThatCannotBeReadIsLeftAlone) {
  put_distribution();
  ScratchWorld::make_dirs(world_.config_file());
  auto r = insttr({}, opening() + "c\nn\nc\nn\nd\n5551234\ny\njdoe\ny\npw\ny\nc\nc\nc\n");
  EXPECT_EQ(r.exit_code, 7) << r.out;
  EXPECT_NE(r.out.find("\nINSTTR cannot read the configuration file\n" + world_.config_file() +
                       "\nand leaves it as it is. Set these two variables in every shell that "
                       "runs Corvane:\n\nTRDRIVES=" +
                       world_.drives() + "\nTRDIR=C:\\CORVANE\n\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.err.find(world_.config_file() + ": cannot be read: Is a directory"),
            std::string::npos)
      << r.err;
  EXPECT_TRUE(fs::is_directory(world_.config_file()));
  EXPECT_FALSE(ScratchWorld::exists(world_.config_file() + ".new"));
}

TEST_F(InsttrTest, AFullRunStopsAtADirectoryThatCannotBeMade) {
  put_distribution();
  ScratchWorld::make_dirs(c("CORVANE"));
  // A link to a place that does not exist takes the name, so the directory cannot be made, as in
  // the option run with TRNEW.
  fs::create_symlink(world_.root() + "/nowhere", c("CORVANE/TROLD"));
  // The c answers the directory list. No more replies are needed, because the run ends with this
  // step.
  auto r = insttr({}, opening() + "c\n");
  EXPECT_EQ(r.exit_code, 1);
  // The step goes on with the remaining directories after a failure and returns 2 at the end. The
  // full run shows that number in its message but ends with exit code 1, where an option run would
  // return the sum.
  EXPECT_TRUE(
      r.out.ends_with("Install C:\\CORVANE\\TROLD: Could not install.\nInstall "
                      "C:\\CORVANE\\TRSUPP: Installed.\nInstall C:\\CORVANE\\TRTOOLS: "
                      "Installed.\nErrors installing directories: 2\n"))
      << r.out;
  // The reason, with the host folder, is given beside the designed text.
  EXPECT_TRUE(r.err.starts_with("Could not make C:\\CORVANE\\TROLD (" + c("CORVANE/TROLD") + "): "))
      << r.err;
}

TEST_F(InsttrTest, AFullRunOverAnInstallationAsksBeforeCopyingOver) {
  put_distribution();
  make_tree();
  ScratchWorld::write(c("CORVANE/TRTOOLS/INSTTR.EXE"), "the installed installer");
  fs::remove(a("INSTTR.EXE"));  // its diskette is not asked for when kept
  // A directory stands where a file has to go. The user is not asked about it, since it cannot be
  // copied over, and the run ends with 3.
  ScratchWorld::make_dirs(c("CORVANE/TRSUPP/COMM.TRV"));
  // c answers the directory list, n and c leave Tarvo in TRTOOLS, and the last n keeps the
  // installed INSTTR.EXE.
  auto r = insttr({}, opening() + "c\nn\nc\nn\n");
  EXPECT_EQ(r.exit_code, 3) << r.out;
  EXPECT_NE(r.out.find("Copy over C:\\CORVANE\\TRTOOLS\\INSTTR.EXE?\nY)es or N)o\n\n"),
            std::string::npos);
  EXPECT_EQ(r.out.find("Insert the diskette"), std::string::npos);
  EXPECT_EQ(ScratchWorld::read(c("CORVANE/TRTOOLS/INSTTR.EXE")), "the installed installer");
  EXPECT_TRUE(
      r.out.ends_with("C:\\CORVANE\\TRSUPP\\COMM.TRV is a directory.\nAborting install.\n"));
  // Files copied before the stop remain; nothing is undone.
  EXPECT_TRUE(ScratchWorld::exists(c("CORVANE/TRSUPP/TARVO.TRV")));
}

// A second full run over a first one: it asks only about what the user
// changed (a map with a line of the user's, a support file edited) and
// copies what is the same byte for byte without a question; the logon
// script may be kept, and then nothing of it is asked again.
TEST_F(InsttrTest, AFullRunOverAnInstallationAsksOnlyAboutWhatTheUserChanged) {
  put_distribution();
  const std::string fresh_replies =
      opening() + "c\nn\nc\nn\nd\n5551234\ny\njdoe\ny\npw\ny\nc\nc\nc\n";
  auto first = insttr({}, fresh_replies);
  ASSERT_EQ(first.exit_code, 7) << first.out;
  // A fresh install meets none of the questions about existing files.
  for (const char* question : {"Copy over", "differs from the map", "Keep it", "Replace it?"}) {
    EXPECT_EQ(first.out.find(question), std::string::npos) << question << "\n" << first.out;
  }
  const std::string help = c("CORVANE/TRTOOLS/HELP.TRD");
  const std::string filter = c("CORVANE/TRTOOLS/TRFILTER.TRD");
  const std::string script = c("CORVANE/TRSUPP/LOGON.TSC");
  const std::string designed_help = ScratchWorld::read(help);
  const std::string own_help = designed_help + "My Notes,\t\t\t\t\tC:\\notes.txt\r\n";
  ScratchWorld::write(help, own_help);
  const std::string own_filter = ScratchWorld::read(filter);
  ScratchWorld::write(c("CORVANE/TRSUPP/VEQ.DEL"), "my own pattern list\r\n");
  const std::string own_script = ScratchWorld::read(script);
  ASSERT_NE(own_script.find("5551234"), std::string::npos);
  fs::remove(log_path("setuptr"));

  const std::string replies = opening() +
                              "c\n"     // the directory list
                              "n\nc\n"  // Tarvo stays in TRTOOLS
                              "n\n"     // HELP.TRD differs: kept
                              "n\n"     // VEQ.DEL differs: kept
                              "n\n"     // AUTOEXEC.BAT
                              "y\n"     // LOGON.TSC kept
                              "c\nc\n";
  auto r = insttr({}, replies);
  EXPECT_EQ(r.exit_code, 7) << r.out;
  EXPECT_NE(
      r.out.find(std::string(kMapQuestion) + "\n\nKeeping C:\\CORVANE\\TRTOOLS\\HELP.TRD.\n"
                                             "Creating: C:\\CORVANE\\TRTOOLS\\TRFILTER.TRD\n"),
      std::string::npos)
      << r.out;
  EXPECT_EQ(count(r.out, "differs from the map"), 1u);
  EXPECT_EQ(count(r.out, "Copy over "), 1u);
  EXPECT_NE(r.out.find("Copy over C:\\CORVANE\\TRSUPP\\VEQ.DEL?\nY)es or N)o\n\n"),
            std::string::npos);
  EXPECT_NE(r.out.find("\nThere is a logon script already: C:\\CORVANE\\TRSUPP\\LOGON.TSC\n"
                       "Keep it (N makes a new one)? Y)es or N)o\n\n"
                       "Keeping C:\\CORVANE\\TRSUPP\\LOGON.TSC.\n"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(r.out.find("Corvane comes with two command scripts"), std::string::npos);
  EXPECT_EQ(r.out.find("Please enter your"), std::string::npos);

  EXPECT_TRUE(testkit::same_bytes(own_help, ScratchWorld::read(help)));
  EXPECT_TRUE(testkit::same_bytes(own_filter, ScratchWorld::read(filter)));
  EXPECT_EQ(ScratchWorld::read(c("CORVANE/TRSUPP/VEQ.DEL")), "my own pattern list\r\n");
  EXPECT_TRUE(testkit::same_bytes(own_script, ScratchWorld::read(script)));
  // No name was asked: SETUPTR keeps the one it has.
  EXPECT_EQ(ScratchWorld::read(log_path("setuptr")).rfind("1\nVEQ_NAME:\n--\n", 0), 0u);

  // Y replaces the map; N at the logon script makes a new one.
  auto again =
      insttr({}, opening() + "c\nn\nc\ny\nn\nn\nn\nd\n5559876\ny\njdoe\ny\npw\ny\nc\nc\nc\n");
  EXPECT_EQ(again.exit_code, 7) << again.out;
  EXPECT_TRUE(testkit::same_bytes(designed_help, ScratchWorld::read(help)));
  EXPECT_NE(ScratchWorld::read(script).find("5559876"), std::string::npos);
}

// The hard disk cannot be the distribution's drive: INSTTR says why and
// asks again. A source drive that the drive table lacks is asked for
// again too, as the hard disk is.
TEST_F(InsttrTest, TheHardDiskIsNotTheDistributionsDriveAndTheSourceDriveIsListed) {
  put_distribution();
  auto r = insttr({"-d"}, opening("a\nC\n", "\\\ny\n", "Q\n\nA\n"));
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_NE(r.out.find("Please enter drive letter: A\nDrive A: holds the Corvane distribution "
                       "(A:\\INSTTR.EXE): it is the drive to\ncopy the files from.  Please choose "
                       "the hard disk to install Corvane on.\n\nCorvane needs to be installed on a "
                       "hard disk."),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("Please enter drive letter: Q\nInvalid drive or drive not ready.\nPlease be "
                       "sure the drive door is closed.\nPress <Space-Bar> to continue. . .\n\n"
                       "INSTTR needs to know which disk"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.err.find("Drive Q: is not in the drive table: TRDRIVES lists " + world_.drives()),
            std::string::npos)
      << r.err;
  EXPECT_EQ(count(r.out, "Please enter drive letter: "), 4u);
  EXPECT_TRUE(r.out.ends_with("Install C:\\CORVANE\\TRTOOLS: Installed.\n")) << r.out;
  EXPECT_FALSE(ScratchWorld::exists(a("CORVANE")));

  // The move from the current drive stays: its distribution lies in a
  // directory of the hard disk, not in its root.
  ScratchWorld::write(c("DIST/INSTTR.EXE"), "the installer");
  auto beside = insttr({"-q"}, opening());
  EXPECT_EQ(beside.out.find("holds the Corvane distribution"), std::string::npos);
}

TEST_F(InsttrTest, MovesTheFilesWhenTheyLieOnTheCurrentDrive) {
  put_distribution();
  // The whole distribution goes into a folder of C:, so that source and destination lie on the
  // same drive.
  ScratchWorld::make_dirs(c("DIST"));
  for (const auto& entry : fs::directory_iterator(world_.host('A'))) {
    fs::rename(entry.path(), c("DIST/" + entry.path().filename().string()));
  }
  make_tree();
  // INSTTR is started from C:\DIST, with C: as the source drive.
  auto r = testkit::run(
      "/bin/sh", {"sh", "-c", "cd '" + c("DIST") + "' && exec '" + testkit::bin("insttr") + "' -c"},
      {}, opening("C\n", "\\\ny\n", "C\n") + "n\nc\n");
  EXPECT_EQ(r.exit_code, 0) << r.out;
  // The empty folder is what tells moving from copying: after a copy the files would still be
  // there.
  EXPECT_TRUE(fs::is_empty(c("DIST")));
  EXPECT_TRUE(ScratchWorld::exists(c("CORVANE/TRSUPP/QVINTRO.TXT")));
}

// On a terminal, where a person types, each wait for a key says that the key
// takes Enter (the Space-Bar's wait too), and a drive letter shows once, as the
// terminal echoed it.
TEST_F(InsttrTest, OnATerminalTheWaitsSayThatRepliesTakeEnterAndALetterShowsOnce) {
  InsttrTerminal t(world_, {"-q"});
  ASSERT_TRUE(t.started());
  for (const auto& [question, keys] : std::vector<std::pair<std::string, std::string>>{
           // Each reply is typed once the hint is out; typed sooner, its echo
           // would fall between the two lines.
           {"Type C and press Enter to continue.\r\n", "c\n"},
           {"Type C and press Enter to continue.\r\n", "c\n"},
           {"Please enter drive letter: ", "q\n"},
           {"Press the Space-Bar and then Enter to continue.\r\n", " \n"},
           {"Please enter drive letter: ", "c\n"},
           {"Directory: ", "\\\n"},
           {"Y)es, N)o or <^C>.", "y\n"},
           {"Please enter drive letter: ", "a\n"},
       }) {
    ASSERT_TRUE(t.answer(question, keys));
  }
  EXPECT_EQ(t.ended(), 0) << t.out();
  const std::string& out = t.out();
  EXPECT_EQ(count(out,
                  "Press <C> to continue installation or <^C> to abort.\r\n"
                  "Type C and press Enter to continue.\r\n"),
            2u)
      << out;
  EXPECT_EQ(count(out, "Type the letter and press Enter.\r\nPlease enter drive letter: "), 3u)
      << out;
  // The letter shows once, as typed, with no second line that holds the letter
  // after it.
  EXPECT_NE(out.find("Please enter drive letter: q\r\nInvalid drive or drive not ready.\r\n"
                     "Please be sure the drive door is closed.\r\n"
                     "Press <Space-Bar> to continue. . .\r\n"
                     "Drive Q: is not in the drive table: TRDRIVES lists " +
                     world_.drives() +
                     ".\r\n"
                     "Press the Space-Bar and then Enter to continue.\r\n \r\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("Please enter drive letter: c\r\n\r\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Please enter drive letter: a\r\n"), std::string::npos) << out;
  for (const char* twice : {"q\r\nQ\r\n", "c\r\nC\r\n", "a\r\nA\r\n"}) {
    EXPECT_EQ(out.find(twice), std::string::npos) << out;
  }
  EXPECT_EQ(out.find("Press Enter to continue."), std::string::npos) << out;
  EXPECT_NE(out.find("Install Corvane in: C:\\CORVANE"), std::string::npos) << out;
}

// Ctrl-C at a question of the logon step ends INSTTR at once (130, the
// system's own end of a program), with the terminal given back and no
// trace of the script that was to be made; an older script stays.
TEST_F(LogonTest, CtrlCAtALogonQuestionLeavesNoWorkFile) {
  put_template("NETDIAL.TSC", "SEND \"@USER ID@\"\nSEND \"@PASSWORD@\"\n");
  ScratchWorld::write(c("CORVANE/TRSUPP/LOGON.TSC"), "the old script\r\n");
  for (const char* at : {"Please enter your VEQ user name: ", "Please enter your VEQ password: "}) {
    SCOPED_TRACE(at);
    InsttrTerminal t(world_, {"-l"});
    ASSERT_TRUE(t.started());
    for (const auto& [question, keys] : std::vector<std::pair<std::string, std::string>>{
             {"to abort.\r\n", "c\n"},
             {"to abort.\r\n", "c\n"},
             {"Please enter drive letter: ", "c\n"},
             {"Directory: ", "\\\n"},
             {"Y)es, N)o or <^C>.", "y\n"},
             {"Please enter drive letter: ", "a\n"},
             {"?: ", "t\n"},
         }) {
      ASSERT_TRUE(t.answer(question, keys));
    }
    if (std::string(at).find("password") != std::string::npos) {
      ASSERT_TRUE(t.answer("Please enter your VEQ user name: ", "jdoe\n"));
      ASSERT_TRUE(t.answer("Y)es, N)o or <^C>", "y\n"));
    }
    ASSERT_TRUE(t.answer(at, "\x03"));
    EXPECT_EQ(t.ended(), 130) << t.out();
    EXPECT_TRUE(t.terminal_is_cooked());
    EXPECT_EQ(t.out().find("Aborted by user."), std::string::npos) << t.out();
    EXPECT_FALSE(ScratchWorld::exists(c("CORVANE/TRSUPP/LOGON.$$$")));
    EXPECT_EQ(logon(), "the old script\r\n");
  }
  // An empty answer aborts as designed, and leaves no work file either.
  auto empty = insttr({"-l"}, opening() + "t\n\n");
  EXPECT_EQ(empty.exit_code, 0);
  EXPECT_TRUE(empty.out.ends_with("Please enter your VEQ user name: \nAborted by user.\n"));
  EXPECT_FALSE(ScratchWorld::exists(c("CORVANE/TRSUPP/LOGON.$$$")));
  EXPECT_EQ(logon(), "the old script\r\n");
}

// A password typed on a terminal is neither echoed nor shown.
TEST_F(LogonTest, ThePasswordIsNotEchoedOnATerminal) {
  put_template("NETDIAL.TSC", "SEND \"@PASSWORD@\"\n");
  const std::string screen = world_.root() + "/screen.txt";
  // The terminal echoes what it receives at once, so each reply is sent
  // only when the installer shows that it waits for it: the password once
  // its prompt is on the screen (the echo is off by then).
  const std::string wait_for = "n=0; until grep -qF \"$1\" '" + screen +
                               "' 2>/dev/null || [ $n -ge 200 ]; do sleep 0.05; n=$((n+1)); done";
  // Each await looks at the screen file every 0.05 seconds and gives up after 200 tries, about ten
  // seconds, so a prompt that never appears leads to a failed test and not to an endless wait.
  const std::string command =
      "await() { " + wait_for +
      "; }; "
      "{ printf 'c\\nc\\nC\\n\\\\\\\\\\ny\\nA\\nt\\n'; await 'password: '; printf 'Pa55word\\n'; "
      "await 'Y)es, N)o'; printf 'y\\nc\\n'; await 'to abort.'; sleep 0.2; } | "
      "script -qec \"'" +
      testkit::bin("insttr") + "' -l\" /dev/null > '" + screen + "'";
  auto r = testkit::run("/bin/sh", {"sh", "-c", command}, {"TERM=dumb"});
  std::string out = ScratchWorld::read(screen);
  EXPECT_EQ(r.exit_code, 0) << out << r.err;
  EXPECT_NE(out.find("Please enter your VEQ password: "), std::string::npos) << out;
  // Eight stars for the eight characters of Pa55word. They are printed by the installer, since the
  // terminal echoes nothing while the password is typed.
  EXPECT_NE(out.find("Please verify your VEQ password: ********"), std::string::npos) << out;
  EXPECT_NE(out.find("You can now use LOGON.TSC"), std::string::npos);
  EXPECT_EQ(out.find("Pa55word"), std::string::npos) << out;
  // The script must hold the real password: hiding it concerns the screen and not the file.
  EXPECT_TRUE(testkit::same_bytes("SEND \"Pa55word\"\r\n", logon()));
}

}  // namespace
