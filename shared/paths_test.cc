/*
 * Checks the DOS path routines: splitting and joining, replacing parts, folding names, building
 * topic file paths, and resolving a path to its full form. Splitting asks the disk whether a path
 * is a directory, and other routines read or change the current drive and directories, so many
 * tests first set up a ScratchWorld and create in it just the files they need. The topic tests
 * also depend on the home directory found through TRDIR, which their fixture sets and puts back.
 * Several results live in static buffers, so they are compared before the next call.
 */
#include "shared/paths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/dos.h"
#include "shared/home_files.h"
#include "shared/tool_frame.h"
#include "testkit/testkit.h"

namespace {

using shared::PathParts;

// The length is chosen to go one over kPathMax: 3 for "C:\", 57 here and 6 for "\X.TXT" make 66.
// The directory part alone, 58 with its separator, is within kDirMax, so the whole length is what
// gets the path refused.
const std::string kLongDir(57, 'D');
const std::string kLongPath = "C:\\" + kLongDir + "\\X.TXT";  // 66 characters

TEST(SplitPathTest, Table) {
  testkit::ScratchWorld world;  // none of these names exists
  struct Case {
    const char* path;
    char drive;
    const char* dir;
    const char* name;
    const char* ext;
  };
  // Over-long parts are cut, not refused: ABCDEFGHIJ.TEXT becomes ABCDEFGH and TEX. The first dot
  // ends the name, so A.B.C has the extension "B.C". Separators inside the directory stay as
  // written, '/' included.
  const Case cases[] = {
      {"C:\\CORVANE\\JOINED.TXT", 'C', "\\CORVANE", "JOINED", "TXT"},
      {"C:\\JOINED.TXT", 'C', "\\", "JOINED", "TXT"},
      {"TOPIC.TXT", 0, "", "TOPIC", "TXT"},
      {"C:\\DIR\\ABCDEFGHIJ.TEXT", 'C', "\\DIR", "ABCDEFGH", "TEX"},
      {"A.B.C", 0, "", "A", "B.C"},
      {"C:/CORVANE/TRNEW/X.TXT", 'C', "/CORVANE/TRNEW", "X", "TXT"},
      {"C:\\CORVANE/TRNEW\\X", 'C', "\\CORVANE/TRNEW", "X", ""},
      {"\\X", 0, "\\", "X", ""},
      {"SUB\\X.", 0, "SUB", "X", ""},
      {"c:name.e", 'c', "", "name", "e"},
      {"C:\\CORVANE\\", 'C', "\\CORVANE", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    PathParts parts;
    shared::split_path(c.path, &parts);
    EXPECT_EQ(parts.drive, c.drive);
    EXPECT_STREQ(parts.dir, c.dir);
    EXPECT_STREQ(parts.name, c.name);
    EXPECT_STREQ(parts.ext, c.ext);
  }
}

TEST(SplitPathTest, NullOrOverLongPathGivesEmptyParts) {
  ASSERT_EQ(kLongPath.size(), 66u);
  for (const char* path : {static_cast<const char*>(nullptr), kLongPath.c_str()}) {
    PathParts parts;
    // Stale values show that a refused path clears the parts instead of leaving what an earlier
    // split put there.
    parts.drive = 'Z';
    parts.name[0] = 'N';
    shared::split_path(path, &parts);
    EXPECT_EQ(parts.drive, 0);
    EXPECT_STREQ(parts.dir, "");
    EXPECT_STREQ(parts.name, "");
    EXPECT_STREQ(parts.ext, "");
  }
  // A path of 65 characters still splits.
  PathParts parts;
  // Cutting to 65 characters drops the last T, which leaves a path of exactly kPathMax.
  shared::split_path(kLongPath.substr(0, 65).c_str(), &parts);
  EXPECT_EQ(parts.drive, 'C');
}

TEST(SplitPathTest, ExistingDirectoryIsTakenAsDirectory) {
  testkit::ScratchWorld world;
  testkit::ScratchWorld::make_dirs(world.host('C', "CORVANE/TRNEW"));
  const char path[] = "C:\\CORVANE\\TRNEW";
  PathParts parts;
  shared::split_path(path, &parts);
  EXPECT_EQ(parts.drive, 'C');
  EXPECT_STREQ(parts.dir, "\\CORVANE\\TRNEW");
  EXPECT_STREQ(parts.name, "");
  // split_path adds a '\' to mark the directory, but does so in its own copy.
  EXPECT_STREQ(path, "C:\\CORVANE\\TRNEW");  // the caller's text is not changed

  // A name that is no directory stays a name.
  shared::split_path("C:\\CORVANE\\NEWMESS", &parts);
  EXPECT_STREQ(parts.dir, "\\CORVANE");
  EXPECT_STREQ(parts.name, "NEWMESS");
}

TEST(JoinPathTest, Table) {
  struct Case {
    PathParts parts;
    const char* expected;
  };
  // A run of separators at the start shrinks to one, and a directory that already ends in one gets
  // no second. With an empty directory nothing is put after the drive, so "C:" stays relative to
  // that drive's current directory.
  const Case cases[] = {
      {{'C', "\\CORVANE", "JOINED", "TXT"}, "C:\\CORVANE\\JOINED.TXT"},
      {{'C', "\\", "JOINED", "TXT"}, "C:\\JOINED.TXT"},
      {{0, "", "TOPIC", "TXT"}, "TOPIC.TXT"},
      {{'A', "\\", "", ""}, "A:\\"},
      {{'C', "\\\\\\CORVANE", "X", ""}, "C:\\CORVANE\\X"},
      {{0, "X\\Y", "N", "E"}, "X\\Y\\N.E"},
      {{0, "\\X\\Y\\", "N", ""}, "\\X\\Y\\N"},
      {{'C', "", "", ""}, "C:"},
      {{0, "", "", ""}, ""},
  };
  for (const Case& c : cases) {
    char out[shared::kJoinedMax];
    EXPECT_EQ(shared::join_path(&c.parts, out), out);
    EXPECT_STREQ(out, c.expected);
  }
}

// This holds for paths that use '\' and whose parts fit. A '/' before the file name would come
// back as '\', and a long name would come back cut.
TEST(JoinPathTest, SplitThenJoinGivesThePathBack) {
  testkit::ScratchWorld world;
  for (const char* path :
       {"C:\\CORVANE\\JOINED.TXT", "C:\\JOINED.TXT", "TOPIC.TXT", "A:\\X\\Y\\Z.Q"}) {
    PathParts parts;
    shared::split_path(path, &parts);
    char out[shared::kJoinedMax];
    EXPECT_STREQ(shared::join_path(&parts, out), path);
  }
}

TEST(ReplacePathPartsTest, Table) {
  const char* kCapture = "C:\\CORVANE\\TRNEW\\NEWMESS.TXT";
  // One separator and 63 letters make 64, the most kDirMax allows; dir65 is the first length
  // refused.
  const std::string dir64 = "\\" + std::string(63, 'D');
  const std::string dir65 = dir64 + "D";
  struct Case {
    const char* path;
    const char* dir;
    const char* name;
    const char* ext;
    const char* expected;  // null: refused
  };
  // A null part keeps the old one, while an empty extension removes it together with its dot. Here
  // a part that is too long is refused, where split_path would cut it, so the result cannot
  // silently name another file. In the row with '/', join_path adds its own '\' before the name.
  const Case cases[] = {
      {kCapture, nullptr, nullptr, "QVX", "C:\\CORVANE\\TRNEW\\NEWMESS.QVX"},
      {kCapture, nullptr, "a.b", nullptr, "C:\\CORVANE\\TRNEW\\a.b"},
      {kCapture, nullptr, "a.b", "QVX", "C:\\CORVANE\\TRNEW\\a.b"},  // the name's extension wins
      {kCapture, nullptr, nullptr, "QVXX", nullptr},
      {kCapture, nullptr, "ABCDEFGH", nullptr, "C:\\CORVANE\\TRNEW\\ABCDEFGH.TXT"},
      {kCapture, nullptr, "ABCDEFGHI", nullptr, nullptr},
      {kCapture, nullptr, "A.QVXX", nullptr, nullptr},
      {kCapture, "\\TROLD", nullptr, nullptr, "C:\\TROLD\\NEWMESS.TXT"},
      {kCapture, dir65.c_str(), nullptr, nullptr, nullptr},
      {kCapture, nullptr, nullptr, "", "C:\\CORVANE\\TRNEW\\NEWMESS"},
      {"C:/CORVANE/TRNEW/X.TXT", nullptr, nullptr, "QVX", "C:/CORVANE/TRNEW\\X.QVX"},
      {"NEWMESS.TXT", nullptr, nullptr, "QVF", "NEWMESS.QVF"},
      {kLongPath.c_str(), nullptr, nullptr, "QVX", nullptr},
      {nullptr, nullptr, nullptr, "QVX", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path != nullptr ? c.path : "(null)");
    const char* result = shared::replace_path_parts(c.path, c.dir, c.name, c.ext);
    if (c.expected == nullptr) {
      EXPECT_EQ(result, nullptr) << result;
    } else {
      ASSERT_NE(result, nullptr);
      EXPECT_STREQ(result, c.expected);
    }
  }
  // This is close to the longest result: 2 for the drive, 64 for the directory and 12 for
  // "\NEWMESS.TXT" make 78. A full 8-character name would make 79, which with its zero just fills
  // kJoinedMax.
  const std::string with_dir64 = "C:" + dir64 + "\\NEWMESS.TXT";
  const char* result = shared::replace_path_parts(kCapture, dir64.c_str(), nullptr, nullptr);
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(std::string(result), with_dir64);
}

TEST(FoldNameTest, Table) {
  struct Case {
    const char* name;
    const char* expected;
  };
  // Nine characters are the first to be folded: abcdefghi keeps abcd and fghi and loses the e.
  // Characters are replaced before the device check, so aux.x becomes aux_x, which is no device
  // and gets no further '_'.
  const Case cases[] = {
      {"tools", "tools"},       {"abcdefghi", "abcdfghi"}, {"announcements", "annoents"},
      {"con", "con_"},          {"Prn", "Prn_"},           {"LPT1", "LPT1_"},
      {"conf", "conf"},         {"a.b*", "a_b$"},          {"name\r\n", "name"},
      {"12345678", "12345678"}, {"aux.x", "aux_x"},        {"", ""},
  };
  for (const Case& c : cases) {
    char out[16];
    EXPECT_STREQ(shared::fold_name(c.name, out), c.expected) << c.name;
  }
  const char* sixteen = "abcdefghijklmnop";
  char out[16];
  // Compares pointers: a name over 15 characters comes back as the argument itself and `out` is
  // not written, so callers must use the returned pointer.
  EXPECT_EQ(shared::fold_name(sixteen, out), sixteen);
}

TEST(IsDeviceNameTest, WholeNamesInAnyCase) {
  char scratch[16];
  for (const char* device : {"AUX", "com1", "Com2", "CON", "lpt1", "LPT2", "LPT3", "nul", "PRN"}) {
    // The pointer returned is the caller's own name, not the upper-case copy in `scratch`.
    EXPECT_EQ(shared::is_device_name(device, scratch), device) << device;
  }
  // The comparison takes the whole name against a fixed list, so NUL.TXT does not match, nor does
  // COM3, which is not in the list.
  for (const char* other : {"CONF", "CO", "COM3", "LPT", "", "NUL.TXT"}) {
    EXPECT_EQ(shared::is_device_name(other, scratch), nullptr) << other;
  }
}

// Locates a home directory through TRDIR in a scratch world.
class TopicPathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The value is copied because getenv's text may not survive a later change to the environment.
    // The flag beside it tells an unset variable from one set to an empty text.
    if (const char* old = std::getenv("TRDIR")) saved_home_ = old;
    had_home_ = std::getenv("TRDIR") != nullptr;
    testkit::ScratchWorld::make_dirs(world_.host('C', "CORVANE"));
    locate("C:\\CORVANE");
  }
  // Runs before the members are destroyed, so the scratch world still exists while the home is
  // forgotten and the variable goes back.
  void TearDown() override {
    platform::set_env("TRDIR", had_home_ ? saved_home_.c_str() : nullptr);
    shared::reset_home_for_test();
  }
  // The variable must be set before locate_home runs, and the reset drops the home that an earlier
  // call had located. Tests call this again to move the home.
  void locate(const std::string& home) {
    platform::set_env("TRDIR", home.c_str());
    shared::reset_home_for_test();
    shared::locate_home();
  }

  testkit::ScratchWorld world_;
  std::string saved_home_;
  bool had_home_ = false;
};

TEST_F(TopicPathTest, Table) {
  struct Case {
    const char* topic;
    const char* expected;
  };
  // Reserved characters become '_' before folding, so the '*' in x?y:z* ends as '_' and not as
  // fold_name's '$'. Of a/b/c only the first and last names count. In ibm/..\..\x the six dots and
  // backslashes all turn into '_', which leaves a plain name of 7 characters. A lone CR passes the
  // length check as one character and is refused once folding has emptied it.
  const Case cases[] = {
      {"ibm.pc/tools", "C:\\CORVANE\\IBM_PC\\TOOLS.TXT"},
      {"IBM.PC/Tools", "C:\\CORVANE\\IBM_PC\\TOOLS.TXT"},
      {"my topic/a+b", "C:\\CORVANE\\MY_TOPIC\\A_B.TXT"},
      {"prn/new", "C:\\CORVANE\\PRN_\\NEW.TXT"},
      {"yourmail/mail", "C:\\CORVANE\\YOURMAIL\\MAIL.TXT"},
      {"con/aux", "C:\\CORVANE\\CON_\\AUX_.TXT"},
      {"announcements/x?y:z*", "C:\\CORVANE\\ANNOENTS\\X_Y_Z_.TXT"},
      {"abcdefghijklmno/tools", "C:\\CORVANE\\ABCDLMNO\\TOOLS.TXT"},
      {"a/b/c", "C:\\CORVANE\\A\\C.TXT"},
      // Outside input cannot reach another directory.
      {"a\\b/c", "C:\\CORVANE\\A_B\\C.TXT"},
      {"ibm/..\\..\\x", "C:\\CORVANE\\IBM\\______X.TXT"},
      {"no slash", ""},
      {"abcdefghijklmnop/tools", ""},  // 16 characters
      {"tools/abcdefghijklmnop", ""},
      {"/tools", ""},
      {"tools/", ""},
      // These are names that folding empties: the home itself is no conference.
      {"\r/joined", ""},
      {"\r\n/new_mess", ""},
      {"tools/\r", ""},
  };
  for (const Case& c : cases) {
    EXPECT_STREQ(shared::topic_path(c.topic, 0), c.expected) << c.topic;
  }
  // Several rows named this directory with `create` at 0, so none of them may have made it.
  EXPECT_FALSE(testkit::ScratchWorld::exists(world_.host('C', "CORVANE/IBM_PC")));
}

TEST_F(TopicPathTest, ArgumentItselfBeforeTheHomeIsLocated) {
  shared::reset_home_for_test();
  const char* topic = "ibm.pc/tools";
  // Compares pointers, since the argument itself is returned and not a copy in the static buffer.
  EXPECT_EQ(shared::topic_path(topic, 0), topic);
}

TEST_F(TopicPathTest, CreateFlagMakesTheConferenceDirectory) {
  EXPECT_STREQ(shared::topic_path("ibm.pc/tools", 1), "C:\\CORVANE\\IBM_PC\\TOOLS.TXT");
  EXPECT_TRUE(std::filesystem::is_directory(world_.host('C', "CORVANE/IBM_PC")));
  // Once it exists the same call succeeds again.
  EXPECT_STREQ(shared::topic_path("ibm.pc/tools", 1), "C:\\CORVANE\\IBM_PC\\TOOLS.TXT");

  // Nothing has made C:\NOHOME, so the conference directory cannot be made below it and the text
  // comes back empty.
  locate("C:\\NOHOME");
  EXPECT_STREQ(shared::topic_path("ibm.pc/tools", 1), "");
}

TEST_F(TopicPathTest, PathLongerThanTheDescriptorFieldIsRefused) {
  // The home leaves 14 characters of the 64 allowed. "\A\B.TXT" takes 8 and gives 58, while
  // "\IBM_PC\TOOLS.TXT" takes 17 and gives 67. The path of JOINED.TXT, at 61, can still be split,
  // so the refusal comes from the topic path's own limit.
  const std::string home = "C:\\" + std::string(47, 'H');  // 50 characters
  locate(home);
  EXPECT_EQ(std::string(shared::topic_path("a/b", 0)), home + "\\A\\B.TXT");
  EXPECT_STREQ(shared::topic_path("ibm.pc/tools", 0), "");
  // No directory is made for a refused path.
  testkit::ScratchWorld::make_dirs(world_.host('C', home.substr(3)));
  // The home exists now, so making the directory could succeed; the length has to be checked
  // before that is tried.
  EXPECT_STREQ(shared::topic_path("ibm.pc/tools", 1), "");
  EXPECT_FALSE(testkit::ScratchWorld::exists(world_.host('C', home.substr(3) + "/IBM_PC")));
}

TEST_F(TopicPathTest, EverySpellingOfTheHomeGivesTheSamePaths) {
  // topic_path upper-cases its result but does not turn '/' into '\', so the home must already be
  // in its full form when it gets there. C:CORVANE counts from the current directory of C:, which
  // is the root here.
  for (const char* home : {"C:/CORVANE", "c:\\corvane", "C:CORVANE", "C:\\CORVANE\\"}) {
    locate(home);
    EXPECT_STREQ(shared::topic_path("ibm.pc/tools", 0), "C:\\CORVANE\\IBM_PC\\TOOLS.TXT") << home;
  }
}

// Gives the current drive and the current directory of each drive.
struct CurrentState {
  int drive;
  // A current directory needs at most 68 bytes: "X:\", 64 characters and the zero.
  char dir_c[80];
  char dir_d[80];
};

CurrentState current_state() {
  CurrentState s{};
  s.drive = platform::current_drive();
  platform::get_current_dir('C', s.dir_c, sizeof s.dir_c);
  platform::get_current_dir('D', s.dir_d, sizeof s.dir_d);
  return s;
}

TEST(QualifyPathTest, TwoNamesOfOneFileGiveOneText) {
  testkit::ScratchWorld world("CD");
  testkit::ScratchWorld::write(world.host('C', "CORVANE/TRNEW/X.TXT"), "x");
  testkit::ScratchWorld::write(world.host('D', "DATA/Y.TXT"), "y");
  // D: gets a current directory other than its root so that D:Y.TXT has to be resolved through it.
  // C: is selected last, which makes D: the other drive in the cases below.
  ASSERT_EQ(platform::set_current_drive('D'), 0);
  ASSERT_EQ(platform::change_dir("D:\\DATA"), 0);
  ASSERT_EQ(platform::set_current_drive('C'), 0);
  ASSERT_EQ(platform::change_dir("C:\\CORVANE"), 0);
  const CurrentState before = current_state();

  struct Case {
    const char* path;
    const char* expected;
  };
  // D:Y.TXT has no directory part, so "." is resolved on D: and gives \DATA. TRNEW is an existing
  // directory, so it is split into a directory without a name, and joining leaves the '\' at its
  // end.
  const Case cases[] = {
      {"TRNEW\\X.TXT", "C:\\CORVANE\\TRNEW\\X.TXT"},
      {"trnew\\x.txt", "C:\\CORVANE\\TRNEW\\X.TXT"},
      {"C:\\CORVANE\\TRNEW\\X.TXT", "C:\\CORVANE\\TRNEW\\X.TXT"},
      {"c:\\corvane\\trnew\\x.txt", "C:\\CORVANE\\TRNEW\\X.TXT"},
      {"\\CORVANE\\TRNEW\\X.TXT", "C:\\CORVANE\\TRNEW\\X.TXT"},
      {"..\\CORVANE\\.\\TRNEW\\X.TXT", "C:\\CORVANE\\TRNEW\\X.TXT"},
      {"C:/corvane/trnew/x.txt", "C:\\CORVANE\\TRNEW\\X.TXT"},
      {"D:Y.TXT", "D:\\DATA\\Y.TXT"},
      {"d:\\data\\y.txt", "D:\\DATA\\Y.TXT"},
      {"D:..\\DATA\\Y.TXT", "D:\\DATA\\Y.TXT"},
      {"TRNEW", "C:\\CORVANE\\TRNEW\\"},
      {"C:\\", "C:\\"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    char out[shared::kQualifiedMax];
    EXPECT_EQ(shared::qualify_path(c.path, out), out);
    EXPECT_STREQ(out, c.expected);
    // qualify_path resolves a path by really changing directory, and drive where needed, so the
    // state is compared after each case and not just once at the end.
    const CurrentState after = current_state();
    EXPECT_EQ(after.drive, before.drive);
    EXPECT_STREQ(after.dir_c, before.dir_c);
    EXPECT_STREQ(after.dir_d, before.dir_d);
  }
}

TEST(QualifyPathTest, MissingOrUnresolvablePathGivesNull) {
  testkit::ScratchWorld world("C");
  // The file behind kLongPath is created so that its refusal below can come from the length and
  // not from a missing file.
  testkit::ScratchWorld::write(world.host('C', kLongDir + "/X.TXT"), "x");
  ASSERT_EQ(platform::set_current_drive('C'), 0);
  char out[shared::kQualifiedMax];
  EXPECT_EQ(shared::qualify_path("C:\\MISSING.TXT", out), nullptr);
  EXPECT_EQ(shared::qualify_path("Q:\\X.TXT", out), nullptr);
  EXPECT_EQ(shared::qualify_path(kLongPath.c_str(), out), nullptr);  // exists, but over 65
  EXPECT_EQ(platform::current_drive(), 'C');
}

TEST(SelectDriveTest, SelectsListedDrivesOnly) {
  testkit::ScratchWorld world("CD");
  ASSERT_EQ(platform::set_current_drive('C'), 0);
  EXPECT_EQ(shared::select_drive('d'), 0);
  EXPECT_EQ(platform::current_drive(), 'D');
  // A failed selection must leave the earlier drive current, here D: and not the C: that the test
  // began with.
  EXPECT_EQ(shared::select_drive('Q'), -1);
  EXPECT_EQ(platform::current_drive(), 'D');
  EXPECT_EQ(shared::select_drive('C'), 0);
  EXPECT_EQ(platform::current_drive(), 'C');
}

}  // namespace

TEST(DosJoinTest, PutsOneSeparatorBetweenFolderAndName) {
  const struct {
    const char* dir;
    const char* name;
    // An empty folder still gets a separator, which gives a path from the root; join_path, in
    // contrast, adds none for an empty directory. A folder that already ends in '/' keeps it and
    // gets no '\' after it.
    const char* joined;
  } cases[] = {
      {"C:\\CORVANE", shared::kJoinedName, "C:\\CORVANE\\JOINED.TXT"},
      {"C:\\", shared::kJoinedName, "C:\\JOINED.TXT"},  // a drive's root
      {"\\", shared::kNewDir, "\\TRNEW"},
      {"C:/HOME/", shared::kNewMessLog, "C:/HOME/NEW_MESS.LOG"},
      {"", shared::kOldDir, "\\TROLD"},
  };
  for (const auto& c : cases) EXPECT_EQ(shared::dos_join(c.dir, c.name), c.joined) << c.dir;
}
