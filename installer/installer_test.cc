// These tests call the installer's routines directly, in a scratch DOS world.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "installer/autoexec.h"
#include "installer/dialogue.h"
#include "installer/driver.h"
#include "installer/layout.h"
#include "installer/logon.h"
#include "installer/settings.h"
#include "platform/dos.h"
#include "shared/home_files.h"
#include "testkit/testkit.h"

namespace {

namespace fs = std::filesystem;
using testkit::ScratchWorld;

// The match is on any substring, not on whole words: SETUP.EXE contains SET. A text shorter than
// the word cannot match, and xTRDIR fails because the '=' belongs to the word.
TEST(ContainsNocaseTest, FindsWordsWithoutCase) {
  struct Case {
    const char* text;
    const char* word;
    bool found;
  };
  const Case cases[] = {
      {"set temp=c:\\tmp", "SET", true},
      {"C:\\UTIL\\SETUP.EXE", "SET", true},
      {"SET QVX=1", "qv", true},
      {"set trdir=d:\\old", "TRDIR=", true},
      {"PATH C:\\DOS", "SET", false},
      {"SE", "SET", false},
      {"", "SET", false},
      {"xTRDIR", "TRDIR=", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(installer::contains_nocase(c.text, c.word), c.found) << c.text << " / " << c.word;
  }
}

// Tests the AUTOEXEC.BAT copy from a file on disk through text streams.
class TrdirLineTest : public ::testing::Test {
 protected:
  TrdirLineTest() : world_("C") {}

  // Takes the old file's bytes through the copy and returns the new file's bytes. The writes and
  // reads of the scratch files go around the text streams, so line ends and Ctrl-Z are seen as
  // they are on disk. The streams are checked with EXPECT because ASSERT needs a function that
  // returns void.
  std::string edited(const std::string& old_bytes) {
    ScratchWorld::write(world_.host('C', "OLD.BAT"), old_bytes);
    platform::Stream in;
    platform::Stream out;
    EXPECT_EQ(in.open("C:\\OLD.BAT", "r"), 0);
    EXPECT_EQ(out.open("C:\\NEW.BAT", "w"), 0);
    EXPECT_EQ(installer::copy_with_trdir_line(in, out, "SET TRDIR=C:\\CORVANE\n"), 0);
    // Both streams are closed before the result is read, so that no output is still waiting in a
    // buffer.
    in.close();
    out.close();
    return ScratchWorld::read(world_.host('C', "NEW.BAT"));
  }

  ScratchWorld world_;
};

// The tested call passes its line with a bare newline; the CR LF here comes from the text stream.
const std::string kAdded =
    "REM ** The following command was added or modified by INSTTR **\r\n"
    "SET TRDIR=C:\\CORVANE\r\n";

// Covers the choice of place: before a SET line that holds QV, else before a SET line, else after
// the second line or at the end of a shorter file. A line that already sets TRDIR leaves the
// file's text unchanged.
TEST_F(TrdirLineTest, PutsTheLinesAtTheirPlace) {
  // The file is read as three parts of 128, 128 and 44 characters, and it holds
  // no SET line.
  const std::string long_line = std::string(300, 'x') + "\r\n";
  struct Case {
    const char* what;
    std::string before;
    std::string after;
  };
  // In the last case the 130 y's cross the limit of a part: the first 128 fill one part, and the
  // other two start the next one together with " SET X=1". Adding the lines before that part would
  // split the line, so they go before REM, the next whole line.
  const Case cases[] = {
      {"three lines, no SET: after the second", "@ECHO OFF\r\nPROMPT $P$G\r\nPATH C:\\DOS\r\n",
       "@ECHO OFF\r\nPROMPT $P$G\r\n" + kAdded + "PATH C:\\DOS\r\n"},
      {"one line without SET: after it", "@ECHO OFF\r\n", "@ECHO OFF\r\n" + kAdded},
      {"empty file: just the two lines", "", kAdded},
      {"only SET line is the fifth: before it", "A\r\nB\r\nC\r\nD\r\nSET TEMP=C:\\TMP\r\nE\r\n",
       "A\r\nB\r\nC\r\nD\r\n" + kAdded + "SET TEMP=C:\\TMP\r\nE\r\n"},
      {"a SET line with QV wins over an earlier one", "set temp=c:\\tmp\r\nECHO\r\nSET QVX=1\r\n",
       "set temp=c:\\tmp\r\nECHO\r\n" + kAdded + "SET QVX=1\r\n"},
      {"SETUP.EXE counts as a SET line", "@ECHO OFF\r\nC:\\UTIL\\SETUP.EXE\r\nPATH C:\\DOS\r\n",
       "@ECHO OFF\r\n" + kAdded + "C:\\UTIL\\SETUP.EXE\r\nPATH C:\\DOS\r\n"},
      {"TRDIR already set: unchanged", "@ECHO OFF\r\nset trdir=d:\\old\r\nPATH C:\\DOS\r\n",
       "@ECHO OFF\r\nset trdir=d:\\old\r\nPATH C:\\DOS\r\n"},
      {"LF-only lines come out as CR LF", "A\nB\nC\n", "A\r\nB\r\n" + kAdded + "C\r\n"},
      {"Ctrl-Z ends the file and is not written back", "A\r\nB\r\n\x1a", "A\r\nB\r\n" + kAdded},
      // A last line without its line end gets one before the added lines.
      {"last line without line end", "@ECHO OFF", "@ECHO OFF\r\n" + kAdded},
      {"second of two lines without line end", "A\r\nB", "A\r\nB\r\n" + kAdded},
      // The third part of the file is the rest of a long first line: the
      // lines go before the next whole line instead.
      {"fallback point inside a long line", long_line + "PATH C:\\DOS\r\n",
       long_line + kAdded + "PATH C:\\DOS\r\n"},
      {"fallback point inside a long last line", "A\r\n" + long_line, "A\r\n" + long_line + kAdded},
      {"SET in the continuation of a long line",
       "@ECHO OFF\r\n" + std::string(130, 'y') + " SET X=1\r\nREM\r\n",
       "@ECHO OFF\r\n" + std::string(130, 'y') + " SET X=1\r\n" + kAdded + "REM\r\n"},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(testkit::same_bytes(c.after, edited(c.before))) << c.what;
  }
}

// Checks both limits of the split, the number of directories and the length of the value, and that
// empty pieces are not counted.
TEST(PathValueTest, SplitsAtSemicolonsWithinItsLimits) {
  installer::PathDirs path;
  EXPECT_EQ(installer::split_path_value("C:\\DOS;;C:\\BIN;", path), 2u);
  EXPECT_EQ(path.count, 2u);
  EXPECT_STREQ(path.dirs[0], "C:\\DOS");
  EXPECT_STREQ(path.dirs[1], "C:\\BIN");
  // The same PathDirs is used again to show that a new split resets the count that the earlier one
  // left at 2.
  EXPECT_EQ(installer::split_path_value(";;", path), 0u);
  EXPECT_EQ(path.count, 0u);

  std::string many;
  // 60 pieces of two characters make 120 characters, which stays within the length limit, so it is
  // the number of directories that stops the split.
  for (int i = 0; i < 60; ++i) many += "X;";
  EXPECT_EQ(installer::split_path_value(many.c_str(), path), installer::kPathDirsMax);

  // 120 characters, a ';' and a piece that runs past the 129th character: the
  // piece is left out so that it is not listed cut.
  std::string long_value = std::string(120, 'A') + ";C:\\LONGPIECE";
  EXPECT_EQ(installer::split_path_value(long_value.c_str(), path), 1u);
  EXPECT_EQ(std::string(path.dirs[0]), std::string(120, 'A'));
  // A piece that ends exactly at the limit is whole.
  std::string at_limit = std::string(120, 'A') + ";C:\\DOS\\X";
  // 120 + 1 + 8 = 129 characters. If kPathValueMax changes, the test stops here, since the string
  // would no longer end at the limit.
  ASSERT_EQ(at_limit.size(), installer::kPathValueMax);
  EXPECT_EQ(installer::split_path_value(at_limit.c_str(), path), 2u);
  EXPECT_STREQ(path.dirs[1], "C:\\DOS\\X");
}

// Each accepted form has a ';' somewhere or starts with a letter and a colon. So /usr/bin;/bin
// counts as DOS in spite of its slashes, while 1:/x does not, as a digit is no drive letter.
TEST(PathValueTest, TellsADosPathFromTheHostsOwn) {
  for (const char* dos_form : {"C:\\DOS", "c:", "\\BIN;", "/usr/bin;/bin", ";"}) {
    EXPECT_TRUE(installer::is_dos_path_value(dos_form)) << dos_form;
  }
  // "bin:" holds a letter and a colon, but not where a drive letter stands.
  for (const char* host_form : {"/usr/bin:/bin", "/usr/local/bin", "", "1:/x", "bin:/x"}) {
    EXPECT_FALSE(installer::is_dos_path_value(host_form)) << host_form;
  }
}

// Leading blanks and a sign are taken, and reading stops at the first character that is no digit.
// A reply without a leading number gives 0, just as a typed 0 would, and negative numbers come
// through, so a caller has to check the range itself.
TEST(PathValueTest, ReadsTheLeadingNumberOfAReply) {
  EXPECT_EQ(installer::leading_number("3"), 3);
  EXPECT_EQ(installer::leading_number("  +12 and more"), 12);
  EXPECT_EQ(installer::leading_number("-1"), -1);
  EXPECT_EQ(installer::leading_number("x3"), 0);
}

// The limit itself is enough. With 512-byte sectors, 879 is the smallest number that passes: 878
// sectors give 449,536 bytes.
TEST(FreeSpaceTest, NeedsAtLeast450000Bytes) {
  EXPECT_FALSE(installer::enough_free_space(449999));
  EXPECT_TRUE(installer::enough_free_space(450000));
  installer::DriveReply drive;
  drive.available_clusters = 1;
  drive.sectors_per_cluster = 879;
  drive.bytes_per_sector = 512;  // 450,048 bytes
  EXPECT_EQ(installer::free_bytes(drive), 450048u);
  EXPECT_TRUE(installer::enough_free_space(installer::free_bytes(drive)));
}

// The byte count is passed in, so drive D needs no place in the scratch world; its letter only
// appears in the message.
TEST(FreeSpaceTest, ReportsADriveThatIsTooSmall) {
  ScratchWorld w("C");
  const std::string reply = w.host('C', "reply.txt");
  ScratchWorld::write(reply, "\n");
  // The refusal waits for a reply line. The file supplies one empty line, so the test does not
  // wait at the keyboard.
  ASSERT_NE(std::freopen(reply.c_str(), "r", stdin), nullptr);
  installer::Dialogue dialogue;
  testing::internal::CaptureStdout();
  bool accepted = installer::accept_free_space_or_exit(dialogue, 'D', 449999);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_FALSE(accepted);
  EXPECT_EQ(out,
            "Your D: drive only has 449999 bytes free.\nThe Corvane System requires at least "
            "450000 bytes.\nPress <Space-Bar> to continue. . .\n");
  // Exactly 450000 bytes are accepted without a word.
  testing::internal::CaptureStdout();
  EXPECT_TRUE(installer::accept_free_space_or_exit(dialogue, 'D', 450000));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

// An exit status keeps only 8 bits: 256 would become 0 and read as success, so sums above 255 are
// held at 255. The last sum is that of two map files that could not be closed.
TEST(OptionExitCodeTest, NeverReportsFailureAsSuccess) {
  EXPECT_EQ(installer::option_exit_code(0), 0);
  EXPECT_EQ(installer::option_exit_code(3), 3);
  EXPECT_EQ(installer::option_exit_code(255), 255);
  EXPECT_EQ(installer::option_exit_code(256), 255);
  EXPECT_EQ(installer::option_exit_code(65535UL * 2), 255);
}

// Builds settings without the dialogue. strcpy checks no length, so dir must fit install_dir; an
// empty dir stands for the root of the drive.
installer::InstallSettings settings(char drive, const char* dir, char sep) {
  installer::InstallSettings s;
  s.install_drive = drive;
  std::strcpy(s.install_dir, dir);
  s.path_sep = sep;
  return s;
}

// The typed separator is used throughout a name, as C:/usr/CORVANE/TRTOOLS shows. The map names
// differ from the others in passing kMapHomeDir, which puts the home directory in lower case.
TEST(SettingsTest, ComposesNamesWithTheTypedSeparator) {
  char out[installer::kNameBuffer];
  const installer::InstallSettings slash = settings('C', "/usr", '/');
  EXPECT_STREQ(installer::home_name(slash, out), "C:/usr/CORVANE");
  EXPECT_STREQ(installer::home_name(slash, out, shared::kToolsDir), "C:/usr/CORVANE/TRTOOLS");
  EXPECT_STREQ(installer::home_name(slash, out, shared::kToolsDir, "SETUPTR"),
               "C:/usr/CORVANE/TRTOOLS/SETUPTR");
  const installer::InstallSettings root = settings('D', "", '\\');
  EXPECT_STREQ(installer::home_name(root, out, shared::kSupportDir, "LOGON.TSC"),
               "D:\\CORVANE\\TRSUPP\\LOGON.TSC");
  EXPECT_STREQ(installer::home_name(root, out, installer::kDirectories[2]), "D:\\CORVANE\\TROLD");
  EXPECT_STREQ(installer::home_name(root, out, installer::kDirectories[0]), "D:\\CORVANE");
  EXPECT_STREQ(installer::home_name(root, out, "trnew", "session.txt", installer::kMapHomeDir),
               "D:\\corvane\\trnew\\session.txt");
  // The longest install_dir keeps the longest support name within 65.
  std::string longest(installer::kInstallDirMax, 'D');
  longest[0] = '\\';
  const installer::InstallSettings deep = settings('C', longest.c_str(), '\\');
  // The fixed parts take 30 characters: 2 for the drive, 8 for \CORVANE, 7 for \TRSUPP and 13 for
  // \LINEDIAL.TSC. With kInstallDirMax added, that must be exactly kNameMax, so a longer support
  // name calls for a smaller kInstallDirMax.
  EXPECT_EQ(std::strlen(installer::home_name(deep, out, shared::kSupportDir, "LINEDIAL.TSC")),
            installer::kNameMax);
}

// Fixes the meaning of the table's positions as well: become_comm_program starts entry 0, which
// therefore has to stay TARVO.EXE.
TEST(SettingsTest, PlacesTarvoInTheChosenDirectory) {
  char out[installer::kNameBuffer];
  installer::InstallSettings s = settings('C', "", '\\');
  installer::set_comm_dir(s, "D:\\BIN");
  EXPECT_STREQ(installer::destination_name(s, installer::kDistribution[0], out),
               "D:\\BIN\\TARVO.EXE");
  // A PATH directory written with its separator gets no second one.
  installer::set_comm_dir(s, "D:\\BIN\\");
  EXPECT_STREQ(installer::destination_name(s, installer::kDistribution[0], out),
               "D:\\BIN\\TARVO.EXE");
  // A null directory takes back the earlier choice, and TARVO.EXE goes to TRTOOLS again.
  installer::set_comm_dir(s, nullptr);
  EXPECT_STREQ(installer::destination_name(s, installer::kDistribution[0], out),
               "C:\\CORVANE\\TRTOOLS\\TARVO.EXE");
  EXPECT_STREQ(installer::destination_name(s, installer::kDistribution[1], out),
               "C:\\CORVANE\\TRTOOLS\\INSTTR.EXE");
  EXPECT_STREQ(installer::destination_name(s, installer::kDistribution[20], out),
               "C:\\CORVANE\\TRSUPP\\QVSCRPT.TXT");
}

// Gives three rows different answers, so the filled text tells which row was used: row 4 answers
// PASSWORD and row 1 TYMNET'S PHONE. Each test gets a fresh fixture, so an answer changed in one
// does not reach another.
class FillMarkerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::strcpy(answers_.text[installer::kUserIdRow], "jdoe");
    std::strcpy(answers_.text[4], "s3cret");
    std::strcpy(answers_.text[1], "555-1234");
  }
  int fill(const char* line, char* out) {
    return installer::fill_marker_or_exit(dialogue_, answers_, line, out);
  }
  installer::Dialogue dialogue_;
  installer::LogonAnswers answers_;
};

// The marker only gives the place. The answer comes from the first field in table order whose
// keyword stands anywhere in the line, so "@PASSWORD@ for USER ID" gets jdoe.
TEST_F(FillMarkerTest, FillsTheFirstMarkerWithTheFirstFieldNamed) {
  struct Case {
    const char* line;
    const char* filled;
  };
  const Case cases[] = {
      {"SEND \"@USER ID@^M\"\n", "SEND \"jdoe^M\"\n"},
      {"DIAL @TYMNET'S PHONE@\n", "DIAL 555-1234\n"},
      // Only the first marker is filled; the second keeps its '@'.
      {"@USER ID@ @PASSWORD@\n", "jdoe @PASSWORD@\n"},
      // USER ID comes before PASSWORD in the table, whatever the marker.
      {"@PASSWORD@ for USER ID\n", "jdoe for USER ID\n"},
      // The text between the '@' need not be the keyword.
      {"SEND @x@ PASSWORD\n", "SEND s3cret PASSWORD\n"},
  };
  for (const Case& c : cases) {
    char out[installer::kFilledLine];
    // ASSERT stops the test when a fill fails, so out is not compared without a result in it.
    ASSERT_EQ(fill(c.line, out), 0) << c.line;
    EXPECT_STREQ(out, c.filled);
  }
}

// In "@@" the marker is closed but the line names no field; in the second line the field is named
// but the closing '@' is missing. Both come back as result codes, and their messages differ only
// in the word "entry".
TEST_F(FillMarkerTest, RefusesMalformedLines) {
  char out[installer::kFilledLine];
  testing::internal::CaptureStdout();
  EXPECT_EQ(fill("@@\n", out), installer::kNoFieldKeyword);
  EXPECT_EQ(fill("SEND @USER ID\n", out), installer::kMarkerNotClosed);
  std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_EQ(printed,
            "Invalid script file!\nAborting installation.\n"
            "Invalid script file entry!\nAborting installation.\n");
}

// The 9 characters of the marker give way to kAnswerMax characters, so kFilledLine must hold at
// least 70 + kAnswerMax characters and the closing null.
TEST_F(FillMarkerTest, AFullAnswerOnALongLineIsWrittenWhole) {
  std::string part(70, 'p');
  part += "@USER ID@";  // 79 characters, a whole template part
  std::string answer(installer::kAnswerMax, 'a');
  std::strcpy(answers_.text[installer::kUserIdRow], answer.c_str());
  char out[installer::kFilledLine];
  ASSERT_EQ(fill(part.c_str(), out), 0);
  EXPECT_EQ(std::string(out), std::string(70, 'p') + answer);
}

class CopyFileTest : public ::testing::Test {
 protected:
  CopyFileTest() : world_("CA") {}
  int copy(const char* source, const char* destination) {
    return installer::copy_file(source, destination, buffer_);
  }
  ScratchWorld world_;
  char buffer_[installer::kTransferBufferSize];
};

TEST_F(CopyFileTest, CopiesBytesThroughTheTransferBufferOrItsOwn) {
  std::string big(100000, '\0');
  // The added i / 251 shifts the values as the file goes on, so the pattern does not simply repeat
  // every 256 bytes and a lost or doubled block would show.
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7 + i / 251);
  ScratchWorld::write(world_.host('A', "BIG.DAT"), big);
  ScratchWorld::write(world_.host('A', "EMPTY.DAT"), "");
  EXPECT_EQ(copy("A:BIG.DAT", "C:\\BIG.DAT"), installer::kCopyOk);
  EXPECT_TRUE(testkit::same_bytes(big, ScratchWorld::read(world_.host('C', "BIG.DAT"))));
  EXPECT_EQ(copy("a:empty.dat", "C:\\EMPTY.DAT"), installer::kCopyOk);
  // Existence is checked separately, so that the empty copy is known to be there and not just to
  // read as empty.
  EXPECT_TRUE(ScratchWorld::exists(world_.host('C', "EMPTY.DAT")));
  EXPECT_EQ(ScratchWorld::read(world_.host('C', "EMPTY.DAT")), "");

  // Without a buffer copy_file allocates its own.
  ScratchWorld::write(world_.host('C', "BIG2.DAT"), "older and longer content than nothing");
  EXPECT_EQ(installer::copy_file("A:BIG.DAT", "C:\\BIG2.DAT", {}), installer::kCopyOk);
  EXPECT_TRUE(testkit::same_bytes(big, ScratchWorld::read(world_.host('C', "BIG2.DAT"))));
}

TEST_F(CopyFileTest, RefusesWhatItCannotCopy) {
  ScratchWorld::write(world_.host('A', "FILE.TXT"), "keep me");
  // Both names lead to one file in spite of the different case and the added backslash. The copy
  // has to notice this before it opens the destination for writing, which would empty the source;
  // the next check shows that the text is still there.
  EXPECT_EQ(copy("A:FILE.TXT", "a:\\file.txt"), installer::kCopyToItself);
  EXPECT_EQ(ScratchWorld::read(world_.host('A', "FILE.TXT")), "keep me");
  EXPECT_EQ(copy("A:MISSING.TXT", "C:\\X.TXT"), installer::kCopyQualify);

  ScratchWorld::write(world_.host('C', "RO.TXT"), "old");
  // The open fails only for a user who is bound by permission bits, so this part cannot pass as
  // root.
  fs::permissions(world_.host('C', "RO.TXT"), fs::perms::owner_write, fs::perm_options::remove);
  EXPECT_EQ(copy("A:FILE.TXT", "C:\\RO.TXT"), installer::kCopyOpenDestination);
  // 13 is the error number for permission denied. copy_file has to leave the errno of the failed
  // open in place for its caller.
  EXPECT_EQ(errno, 13);
  EXPECT_EQ(ScratchWorld::read(world_.host('C', "RO.TXT")), "old");
  EXPECT_STREQ(installer::copy_message(installer::kCopyOpenDestination),
               "Could not open destination file");
}

TEST(FileKindTest, TellsMissingFileAndDirectory) {
  ScratchWorld w("C");
  ScratchWorld::make_dirs(w.host('C', "DIR"));
  ScratchWorld::write(w.host('C', "DIR/F.TXT"), "x");
  EXPECT_EQ(installer::file_kind("C:\\DIR"), installer::FileKind::kDirectory);
  EXPECT_EQ(installer::file_kind("c:\\dir\\f.txt"), installer::FileKind::kFile);
  EXPECT_EQ(installer::file_kind("C:\\DIR\\G.TXT"), installer::FileKind::kMissing);
  EXPECT_EQ(installer::file_kind("C:\\DIR\\*.TXT"), installer::FileKind::kMissing);
  EXPECT_EQ(installer::file_kind("C:\\DIR\\F.TX?"), installer::FileKind::kMissing);
}

}  // namespace
