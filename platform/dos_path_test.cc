/*
 * Runs two pure text functions over tables of cases: the canonicaliser, which turns a DOS path
 * into a drive letter and a directory from the root, and the 8.3 wildcard matcher. The current
 * drive and directory are passed in as arguments, so no drive table or host folder has to be set
 * up. Each loop prints the failing row's own text, so a new case needs only a new row.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/drives.h"

namespace {

struct CanonicalCase {
  const char* path;
  // Counts only when the path names no drive: "c:\corvane\trnew" with current drive 'A' still
  // gives 'C'.
  int current_drive;
  const char* current_dir;  // of the path's drive
  int drive;
  const char* dir;
};

// "A\..\..\B" from X\Y shows the order of work: the current directory is applied first, then the
// path, so the text goes X\Y\A, X\Y, X and ends as X\B.
TEST(CanonicalizePath, AppliesDriveCurrentDirAndDots) {
  const CanonicalCase cases[] = {
      {"FILE.TXT", 'C', "CORVANE", 'C', "CORVANE\\FILE.TXT"},
      {"\\FILE.TXT", 'C', "CORVANE", 'C', "FILE.TXT"},
      {"TRNEW\\A.TXT", 'C', "", 'C', "TRNEW\\A.TXT"},
      {"c:\\corvane\\trnew", 'A', "", 'C', "corvane\\trnew"},
      // "X:name" goes on from drive X's own current directory.
      {"D:SUB\\X", 'C', "WORK", 'D', "WORK\\SUB\\X"},
      {"D:", 'C', "WORK", 'D', "WORK"},
      {"D:\\", 'C', "WORK", 'D', ""},
      {"/corvane/trold/x.txt", 'C', "TMP", 'C', "corvane\\trold\\x.txt"},
      {"C:/A\\B/C", 'C', "", 'C', "A\\B\\C"},
      {"\\\\A\\\\\\B//C\\", 'C', "", 'C', "A\\B\\C"},
      {".\\A\\.\\B", 'C', "X", 'C', "X\\A\\B"},
      {"..\\OTHER", 'C', "CORVANE\\TRNEW", 'C', "CORVANE\\OTHER"},
      {"A\\..\\..\\B", 'C', "X\\Y", 'C', "X\\B"},
      // ".." at the root stays at the root.
      {"..", 'C', "", 'C', ""},
      {"\\..\\..\\ETC\\PASSWD", 'C', "A\\B", 'C', "ETC\\PASSWD"},
      {"..\\..\\..\\..", 'C', "A\\B", 'C', ""},
      {".", 'C', "A\\B", 'C', "A\\B"},
  };
  for (const auto& c : cases) {
    int drive = 0;
    // The old text must be replaced, not extended, so a result that kept it would fail on each
    // row.
    std::string dir = "junk";
    ASSERT_EQ(0, platform::canonicalize_path(c.path, c.current_drive, c.current_dir, &drive, &dir))
        << c.path;
    EXPECT_EQ(c.drive, drive) << c.path;
    EXPECT_EQ(c.dir, dir) << c.path;
  }
}

// Null and empty are refused before the text is read any further. "1:\X" is refused because a ':'
// in second place makes the first character a drive, and '1' is no letter.
TEST(CanonicalizePath, RefusesEmptyPathAndNonLetterDrive) {
  int drive = 0;
  std::string dir;
  EXPECT_EQ(-1, platform::canonicalize_path("", 'C', "", &drive, &dir));
  EXPECT_EQ(-1, platform::canonicalize_path(nullptr, 'C', "", &drive, &dir));
  EXPECT_EQ(-1, platform::canonicalize_path("1:\\X", 'C', "", &drive, &dir));
}

struct MatchCase {
  const char* pattern;
  const char* name;
  bool matches;
};

TEST(Match83, FollowsDosWildcardRules) {
  const MatchCase cases[] = {
      {"*.??$", "A.BC$", true},
      {"*.??$", "A.B$", false},
      {"*.??$", "LONGNAME.XY$", true},
      {"*.QV*", "X.QVX", true},
      {"*.QV*", "X.QV", true},
      {"*.QV*", ".QV", true},
      {"*.QV*", "X.Q", false},
      {"*.QV*", "QVX", false},
      {"*.TXT", "a.txt", true},
      {"*.TXT", "a.txtx", false},
      {"*.TXT", "a.tx", false},
      {"*.TXT", "A.B.TXT", true},
      // With no '.' in the pattern, only names without an extension match.
      {"*", "README", true},
      {"*", "A.TXT", false},
      {"*.*", "A.TXT", true},
      {"*.*", "README", true},
      {"*.*", ".QV", true},
      // '?' matches one character, or none at the end of its part.
      {"A?C.TXT", "ABC.TXT", true},
      {"A?C.TXT", "AC.TXT", false},
      {"NEW?????.T??", "NEWMESS.TXT", true},
      {"NEW?????.T??", "NEW.T", true},
      {"????????.???", "NEWMAIL.TXT", true},
      {"?.?", "AB.C", false},
      // '*' covers the rest of its part, and what follows it is ignored.
      {"A*X.TXT", "ABC.TXT", true},
      {"NEW*.TXT", "newmess.txt", true},
      {"NEW*.TXT", "OLDMESS.TXT", false},
      {"SESSION.QVF", "session.qvf", true},
      {"SESSION.QVF", "SESSION.QVX", false},
      {"SESSION", "SESSION.QVF", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.matches, platform::match_8_3(c.pattern, c.name)) << c.pattern << " vs " << c.name;
  }
}

}  // namespace
