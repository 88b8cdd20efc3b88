// These tests check the filter map's rules in process and TRFILTER end to end,
// running the built program with TRDIR on a scratch drive C that holds a home
// directory CORVANE.
#include "filter/trfilter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "testkit/testkit.h"

namespace filter {
namespace {

using testkit::crlf;
using Files = std::map<std::string, std::string>;  // host path below drive C -> bytes

// The CR LF is part of both separators. The case NewMessagesWithoutSeparatorGiveNothing writes the
// same runs of '=' with a bare LF and expects an empty copy.
const std::string kLongSeparator = "==========================\r\n";
const std::string kShortSeparator = "==========\r\n";
// TRFILTER is started with TRDIR=C:\CORVANE and looks for its map below that home, so this path
// and the TRDIR values given to testkit::run have to change together.
const std::string kMapFile = "CORVANE/TRTOOLS/TRFILTER.TRD";

// Paths land on drive C only; a file for drive D has to go through ScratchWorld::write directly. A
// path may also use a source's name as a directory: NEWMESS.TXT/INSIDE.TXT makes NEWMESS.TXT a
// directory, which gives a source that exists but cannot be read as a file.
void write_files(const testkit::ScratchWorld& world, const Files& files) {
  for (const auto& [path, bytes] : files)
    testkit::ScratchWorld::write(world.host('C', path), bytes);
}

// --- The map, read in this process -------------------------------------

class LoadFilterMapTest : public ::testing::Test {
 protected:
  // Writes the text unchanged, so callers supply the CR LF themselves or through crlf(). It does
  // not clear map_ first; a test that loads more than once assigns a fresh FilterMap before each
  // call.
  shared::ToolStatus load(const std::string& map_text) {
    write_files(world_, {{"MAP.TRD", map_text}});
    return format::load_filter_map("C:\\MAP.TRD", &map_);
  }
  // GoogleTest builds a new fixture for each test, so neither files nor loaded rules carry over
  // from one test to the next.
  testkit::ScratchWorld world_;
  format::FilterMap map_;
};

// A list is shared by its name as spelt, not by the file it leads to. Rules 0 and 1 both say
// C:\L.DEL and share one load; rule 2 says c:\l.del and loads the same file a second time, hence
// three rules but two lists.
TEST_F(LoadFilterMapTest, RulesNamingOneListShareOneLoad) {
  write_files(world_, {{"L.DEL", "x\r\n"}});
  shared::ToolStatus status =
      load(crlf("C:\\A.TXT d C:\\L.DEL\n"
                "C:\\B.TXT p C:\\L.DEL\n"
                "C:\\C.TXT D c:\\l.del\n"));  // the same file, spelt in another case
  // These two checks are fatal because the lines below index rules 0 to 2, which are filled only
  // if the load succeeded.
  ASSERT_EQ(0, status.code);
  ASSERT_EQ(3, map_.rule_count);
  EXPECT_EQ(2, map_.list_count);
  EXPECT_EQ(map_.rules[0].patterns, map_.rules[1].patterns);
  // Both loads read the same bytes, so this difference can only come from identity, not from the
  // contents of the lists.
  EXPECT_NE(map_.rules[0].patterns, map_.rules[2].patterns);
  // Mode d drops the lines that match the list and mode p keeps only those; the capital D of the
  // third rule selects the same function as d.
  EXPECT_EQ(&format::keep_unless_listed, map_.rules[0].keep);
  EXPECT_EQ(&format::keep_if_listed, map_.rules[1].keep);
  EXPECT_EQ(&format::keep_unless_listed, map_.rules[2].keep);
  // The output name is the source name with its extension replaced by .QVF. A name without an
  // extension gets .QVF appended instead, which is how it can outgrow its field in
  // OutputNameWouldGrowPastItsField.
  EXPECT_STREQ("C:\\A.QVF", map_.rules[0].output);
  // The list name keeps the case it was typed in, unlike the source name, which InstallerMap types
  // in lower case and expects back in capitals.
  EXPECT_STREQ("c:\\l.del", map_.rules[2].list_name);
}

// Only the first letter of the second field is the mode, and no blank is needed after it. In "del"
// the d is the mode and "el" becomes the list name, which finds the file EL whatever its case.
TEST_F(LoadFilterMapTest, ModeWrittenAsAWordTakesItsRestAsTheList) {
  write_files(world_, {{"EL", "x\r\n"}});
  ASSERT_EQ(0, load("C:\\S.TXT del\r\n").code);
  ASSERT_EQ(1, map_.rule_count);
  EXPECT_STREQ("el", map_.rules[0].list_name);
  EXPECT_EQ(&format::keep_unless_listed, map_.rules[0].keep);
}

// Lines six and seven would each fail the field check with status 2 if they were read, so status 0
// with five rules shows that reading stops after the fifth line. The empty L.DEL still counts as
// one loaded list, shared by all five rules.
TEST_F(LoadFilterMapTest, OnlyTheFirstFiveLinesAreRead) {
  write_files(world_, {{"L.DEL", ""}});
  std::string rule = "C:\\S.TXT p C:\\L.DEL\r\n";
  ASSERT_EQ(0, load(rule + rule + rule + rule + rule + "\r\nnonsense\r\n").code);
  EXPECT_EQ(5, map_.rule_count);
  EXPECT_EQ(1, map_.list_count);
}

// One faulty map with the status it must give. The second number is -1 for faults in the map's own
// text and 2 where a list file is missing.
struct MapErrorCase {
  const char* title;
  std::string map;
  unsigned short code;
  short second;
  // Shows how far the line was processed before it failed: 1 means that the list had already been
  // loaded, 0 that the fault came first.
  int lists_loaded;
};

// The order of the checks decides which status a line with two faults gives. Mode x with a missing
// list gives 3, not 4, so the list is loaded before the mode is judged; mode x with a good list
// gives 4 and leaves that list loaded.
TEST_F(LoadFilterMapTest, LinesAreCheckedForFieldsThenListThenMode) {
  write_files(world_, {{"L.DEL", "x\r\n"}});
  const MapErrorCase cases[] = {
      {"blank line among the first five", "C:\\A.TXT d C:\\L.DEL\r\n\r\nC:\\B.TXT d C:\\L.DEL\r\n",
       2, -1, 1},
      {"missing third field", "C:\\A.TXT d\r\n", 2, -1, 0},
      {"mode x after its list was loaded", "C:\\A.TXT x C:\\L.DEL\r\n", 4, -1, 1},
      {"missing list before the mode", "C:\\A.TXT x C:\\NONE.DEL\r\n", 3, 2, 0},
      {"missing list", "C:\\A.TXT d C:\\NONE.DEL\r\n", 3, 2, 0},
  };
  for (const auto& c : cases) {
    // Without this reset, a list loaded by an earlier case could still be counted in list_count
    // and spoil the comparison below.
    map_ = format::FilterMap();
    shared::ToolStatus status = load(c.map);
    EXPECT_EQ(c.code, status.code) << c.title;
    EXPECT_EQ(c.second, status.second) << c.title;
    EXPECT_EQ(c.lists_loaded, map_.list_count) << c.title;
  }
}

TEST_F(LoadFilterMapTest, MissingMapGivesStatusOne) {
  // Calls the loader directly because load() would create the map file first.
  shared::ToolStatus status = format::load_filter_map("C:\\NONE.TRD", &map_);
  EXPECT_EQ(1, status.code);
  EXPECT_EQ(2, status.second);
}

// --- TRFILTER end to end ---------------------------------------------

struct RunCase {
  // Doubles as the test's name suffix through the generator at the end of the suite, so it must be
  // unique and hold only characters that GoogleTest allows in a name.
  const char* title;
  std::string map;                  // TRFILTER.TRD
  Files files;                      // sources and lists
  // Lines here end in a bare LF, unlike those in the files. A source that does not exist leaves no
  // line, while one that exists but cannot be read gets an ERROR line; in both cases the next rule
  // still runs.
  std::string out;                  // expected standard output
  // An empty string means that the copy must exist and hold no bytes, which differs from listing
  // the file in `absent`.
  Files outputs;                    // expected filtered copies
  // For a faulty map this shows that the whole map is read before any source is filtered: a good
  // first rule followed by a blank line must leave no S.QVF.
  std::vector<std::string> absent;  // files that must not exist afterwards
};

class TrfilterRunTest : public ::testing::TestWithParam<RunCase> {};

TEST_P(TrfilterRunTest, WritesTheFilteredCopies) {
  const RunCase& c = GetParam();
  testkit::ScratchWorld world;
  write_files(world, c.files);
  write_files(world, {{kMapFile, c.map}});
  // The extra argument must make no difference to the result.
  platform::HostRun run =
      testkit::run(testkit::bin("trfilter"), {"TRFILTER", "ignored"}, {"TRDIR=C:\\CORVANE"});
  // The exit code is 0 even in the cases that fail; a failure shows only in the TRSYSERROR line on
  // standard output, compared next.
  EXPECT_EQ(0, run.exit_code) << run.err;
  EXPECT_TRUE(testkit::same_bytes(c.out, run.out));
  for (const auto& [path, bytes] : c.outputs) {
    // Fatal, so that a missing copy is reported by its path and never read.
    ASSERT_TRUE(testkit::ScratchWorld::exists(world.host('C', path))) << path;
    EXPECT_TRUE(testkit::same_bytes(bytes, testkit::ScratchWorld::read(world.host('C', path))))
        << path;
  }
  for (const auto& path : c.absent)
    EXPECT_FALSE(testkit::ScratchWorld::exists(world.host('C', path))) << path;
}

// The preamble of NEWMESS.TXT ends at a separator directly followed by a line of this form. With
// long, short and long separators in a row before it, only the last one starts the copy.
const std::string kHeader = "ibm/pc #1, from joe, 10 chars, Mon Dec 21 2026\r\n";
// With the list "VEQ Ok:*" the first two lines go as preamble, the separator and header stay, "VEQ
// Ok: go" is dropped and "body" stays. NEWMAIL.TXT has no preamble cut, so its "VEQ menu" line
// survives the same list.
const std::string kCapture =
    "VEQ menu\r\n\r\n" + kLongSeparator + kHeader + "VEQ Ok: go\r\nbody\r\n";
// Most users of this map give L.DEL the pattern "never", which no line contains, so whatever is
// missing from the copy was cut as preamble and not by the filter.
const std::string kNewMessagesMap = crlf("C:\\CORVANE\\TRNEW\\NEWMESS.TXT d C:\\L.DEL\n");
// This service notice, before the first message, underlines a title in '=' of
// either separator's length.
const std::string kNotice =
    "menu\r\n Rates\r\n" + kLongSeparator + " Evenings\r\n" + kShortSeparator + " from 18:00\r\n";
const std::string kHome = "C:\\CORVANE\\";
const std::string kLongLine = std::string(255, 'a') + "XYZ" + std::string(40, 'b') + "\r\n";
// One more D makes the source name 65 characters, which is refused. A list name may have 65: 11
// for C:\CORVANE\, 48 for the L's and 6 for \V.DEL; with 49 L's it is refused too.
const std::string kDeepDir(47, 'D');  // C:\CORVANE\DDD...\A.TXT is 64 characters

INSTANTIATE_TEST_SUITE_P(
    Cases, TrfilterRunTest,
    ::testing::Values(
        RunCase{"InstallerMap",
                crlf("c:\\corvane\\trnew\\session.txt p C:\\CORVANE\\TRSUPP\\KEEPLIST.FIL\n"
                     "C:\\CORVANE\\TRNEW\\NEWMESS.TXT d C:\\CORVANE\\TRSUPP\\VEQ.DEL\n"
                     "C:\\CORVANE\\TRNEW\\NEWMAIL.TXT d C:\\CORVANE\\TRSUPP\\VEQ.DEL\n"),
                {{"CORVANE/TRSUPP/KEEPLIST.FIL", "You have * new mail*\r\n"},
                 {"CORVANE/TRSUPP/VEQ.DEL", "VEQ Ok:*\r\n"},
                 {"CORVANE/TRNEW/SESSION.TXT", "hello\r\nYou have 2 new mail messages\r\nbye\r\n"},
                 {"CORVANE/TRNEW/NEWMESS.TXT", kCapture},
                 {"CORVANE/TRNEW/NEWMAIL.TXT", "VEQ menu\r\nVEQ Ok: x\r\nmail\r\n"}},
                "Cleaning: C:\\CORVANE\\TRNEW\\SESSION.TXT\n"
                "Cleaning: C:\\CORVANE\\TRNEW\\NEWMESS.TXT\n"
                "Cleaning: C:\\CORVANE\\TRNEW\\NEWMAIL.TXT\n",
                {{"CORVANE/TRNEW/SESSION.QVF", "You have 2 new mail messages\r\n"},
                 {"CORVANE/TRNEW/NEWMESS.QVF", kLongSeparator + kHeader + "body\r\n"},
                 {"CORVANE/TRNEW/NEWMAIL.QVF", "VEQ menu\r\nmail\r\n"}},
                {}},
        RunCase{"MissingSourceIsSkipped",
                crlf("C:\\CORVANE\\TRNEW\\NONE.TXT d C:\\L.DEL\nC:\\CORVANE\\TRNEW\\B.TXT d "
                     "C:\\L.DEL\n"),
                {{"L.DEL", "drop\r\n"}, {"CORVANE/TRNEW/B.TXT", "keep\r\ndrop me\r\n"}},
                "Cleaning: C:\\CORVANE\\TRNEW\\B.TXT\n",
                {{"CORVANE/TRNEW/B.QVF", "keep\r\n"}},
                {"CORVANE/TRNEW/NONE.QVF"}},
        RunCase{"SourceThatCannotBeReadIsNamedAndSkipped",
                crlf("C:\\CORVANE\\TRNEW\\NEWMESS.TXT d C:\\L.DEL\nC:\\CORVANE\\TRNEW\\B.TXT d "
                     "C:\\L.DEL\n"),
                {{"L.DEL", "drop\r\n"},
                 {"CORVANE/TRNEW/NEWMESS.TXT/INSIDE.TXT", "x\r\n"},
                 {"CORVANE/TRNEW/B.TXT", "keep\r\n"}},
                "ERROR: Could not open: C:\\CORVANE\\TRNEW\\NEWMESS.TXT.\n"
                "Cleaning: C:\\CORVANE\\TRNEW\\B.TXT\n",
                {{"CORVANE/TRNEW/B.QVF", "keep\r\n"}},
                {"CORVANE/TRNEW/NEWMESS.QVF"}},
        RunCase{"NewMessagesWithoutSeparatorGiveNothing",
                crlf("C:\\CORVANE\\TRNEW\\NEWMESS.TXT d C:\\L.DEL\n"),
                {{"L.DEL", "never\r\n"},
                 {"CORVANE/TRNEW/NEWMESS.TXT",
                  "menu\r\n==========================\nheader\r\n==========\n"}},
                "Cleaning: C:\\CORVANE\\TRNEW\\NEWMESS.TXT\n",
                {{"CORVANE/TRNEW/NEWMESS.QVF", ""}},
                {}},
        RunCase{"ShortSeparatorEndsThePreambleOnce",
                kNewMessagesMap,
                {{"L.DEL", "never\r\n"},
                 {"CORVANE/TRNEW/NEWMESS.TXT",
                  "menu\r\n" + kShortSeparator + kHeader + "\r\n" + kShortSeparator + "b\r\n"}},
                "Cleaning: C:\\CORVANE\\TRNEW\\NEWMESS.TXT\n",
                {{"CORVANE/TRNEW/NEWMESS.QVF",
                  kShortSeparator + kHeader + "\r\n" + kShortSeparator + "b\r\n"}},
                {}},
        RunCase{"UnderlinesInThePreambleAreNoSeparators",
                kNewMessagesMap,
                {{"L.DEL", "never\r\n"},
                 {"CORVANE/TRNEW/NEWMESS.TXT", kNotice + kLongSeparator + kHeader + "body\r\n"}},
                "Cleaning: C:\\CORVANE\\TRNEW\\NEWMESS.TXT\n",
                {{"CORVANE/TRNEW/NEWMESS.QVF", kLongSeparator + kHeader + "body\r\n"}},
                {}},
        RunCase{"SeparatorsInARowBeforeTheFirstHeader",
                kNewMessagesMap,
                {{"L.DEL", "never\r\n"},
                 {"CORVANE/TRNEW/NEWMESS.TXT", "menu\r\n" + kLongSeparator + kShortSeparator +
                                                   kLongSeparator + kHeader + "body\r\n"}},
                "Cleaning: C:\\CORVANE\\TRNEW\\NEWMESS.TXT\n",
                {{"CORVANE/TRNEW/NEWMESS.QVF", kLongSeparator + kHeader + "body\r\n"}},
                {}},
        // A header line that no separator comes before, and a separator at
        // the very end, are preamble too.
        RunCase{"PreambleThatNeverReachesAMessage",
                kNewMessagesMap,
                {{"L.DEL", "never\r\n"},
                 {"CORVANE/TRNEW/NEWMESS.TXT", kNotice + kHeader + "text\r\n" + kLongSeparator}},
                "Cleaning: C:\\CORVANE\\TRNEW\\NEWMESS.TXT\n",
                {{"CORVANE/TRNEW/NEWMESS.QVF", ""}},
                {}},
        RunCase{"SeparatorThatEndsThePreambleIsFilteredLikeAnyLine",
                kNewMessagesMap,
                {{"L.DEL", "==========\r\n"},
                 {"CORVANE/TRNEW/NEWMESS.TXT",
                  kNotice + kLongSeparator + kHeader + "body\r\n" + kShortSeparator}},
                "Cleaning: C:\\CORVANE\\TRNEW\\NEWMESS.TXT\n",
                {{"CORVANE/TRNEW/NEWMESS.QVF", kHeader + "body\r\n"}},
                {}},
        RunCase{"BlankPatternDropsAllOrKeepsAll",
                crlf("C:\\D.TXT d C:\\BLANK.LST\nC:\\P.TXT p C:\\BLANK.LST\n"),
                {{"BLANK.LST", "zzz\r\n\r\nyyy\r\n"},
                 {"D.TXT", "one\r\ntwo\r\n"},
                 {"P.TXT", "one\r\ntwo\r\n"}},
                "Cleaning: C:\\D.TXT\nCleaning: C:\\P.TXT\n",
                {{"D.QVF", ""}, {"P.QVF", "one\r\ntwo\r\n"}},
                {}},
        RunCase{"EmptyListIsOneEmptyPattern",
                crlf("C:\\D.TXT d C:\\EMPTY.LST\nC:\\P.TXT P C:\\EMPTY.LST\n"),
                {{"EMPTY.LST", ""}, {"D.TXT", "one\r\n"}, {"P.TXT", "one\r\n"}},
                "Cleaning: C:\\D.TXT\nCleaning: C:\\P.TXT\n",
                {{"D.QVF", ""}, {"P.QVF", "one\r\n"}},
                {}},
        RunCase{"SubstringAgainstTrailingStar",
                crlf("C:\\S.TXT d C:\\SUB.LST\nC:\\T.TXT d C:\\STAR.LST\n"),
                {{"SUB.LST", "Ok\r\n"},
                 {"STAR.LST", "Ok*\r\n"},
                 {"S.TXT", "Ok first\r\nnot Ok\r\nok plain\r\n"},
                 {"T.TXT", "Ok first\r\nnot Ok\r\nok plain\r\n"}},
                "Cleaning: C:\\S.TXT\nCleaning: C:\\T.TXT\n",
                {{"S.QVF", "ok plain\r\n"}, {"T.QVF", "not Ok\r\nok plain\r\n"}},
                {}},
        // A piece of a long line is never dropped on its own.
        RunCase{"LongLineIsJudgedWhole",
                crlf("C:\\S.TXT d C:\\L.LST\nC:\\T.TXT d C:\\STAR.LST\nC:\\U.TXT d C:\\L.LST\n"),
                {{"L.LST", "XYZ\r\n"},
                 {"STAR.LST", "aaa*b??\r\n"},
                 {"S.TXT", kLongLine + "short\r\n"},
                 {"T.TXT", kLongLine + "short\r\n"},
                 {"U.TXT", std::string(3000, 'q') + "\r\nshort\r\n"}},
                "Cleaning: C:\\S.TXT\nCleaning: C:\\T.TXT\nCleaning: C:\\U.TXT\n",
                {{"S.QVF", "short\r\n"},
                 {"T.QVF", "short\r\n"},
                 {"U.QVF", std::string(3000, 'q') + "\r\nshort\r\n"}},
                {}},
        RunCase{"EmptyMapDoesNothing", "", {}, "", {}, {}},
        RunCase{"FailureWhileReadingTheMapTouchesNoOutput",
                crlf("C:\\S.TXT d C:\\L.LST\n\nC:\\T.TXT d C:\\L.LST\n"),
                {{"L.LST", "x\r\n"}, {"S.TXT", "x\r\n"}},
                "TRSYSERROR,TRFILTER,2,-1\n",
                {},
                {"S.QVF"}},
        RunCase{"ListMissingBeforeBadMode",
                crlf("C:\\S.TXT x C:\\NONE.LST\n"),
                {{"S.TXT", "x\r\n"}},
                "TRSYSERROR,TRFILTER,3,2\n",
                {},
                {"S.QVF"}},
        RunCase{"BadModeAfterListLoaded",
                crlf("C:\\S.TXT x C:\\L.LST\n"),
                {{"L.LST", "x\r\n"}, {"S.TXT", "x\r\n"}},
                "TRSYSERROR,TRFILTER,4,-1\n",
                {},
                {"S.QVF"}},
        RunCase{"LongestNamesThatFit",
                "C:\\CORVANE\\" + kDeepDir + "\\A.TXT d C:\\CORVANE\\" + std::string(48, 'L') +
                    "\\V.DEL\r\n",
                {{"CORVANE/" + kDeepDir + "/A.TXT", "a\r\nb\r\n"},
                 {"CORVANE/" + std::string(48, 'L') + "/V.DEL", "b\r\n"}},
                "Cleaning: C:\\CORVANE\\" + kDeepDir + "\\A.TXT\n",
                {{"CORVANE/" + kDeepDir + "/A.QVF", "a\r\n"}},
                {}},
        RunCase{"SourceNameTooLong",
                "C:\\CORVANE\\" + kDeepDir + "D\\A.TXT d C:\\L.LST\r\n",
                {{"L.LST", "x\r\n"}},
                "ERROR: Name too long in filter map: C:\\CORVANE\\" + kDeepDir +
                    "D\\A.TXT d C:\\L.LST.\n"
                    "TRSYSERROR,TRFILTER,2,-1\n",
                {},
                {}},
        RunCase{"SourceNameTooLongWithoutOtherFields",
                "C:\\CORVANE\\" + kDeepDir + "DD\\A.TXT\r\n",
                {},
                "ERROR: Name too long in filter map: C:\\CORVANE\\" + kDeepDir +
                    "DD\\A.TXT.\n"
                    "TRSYSERROR,TRFILTER,2,-1\n",
                {},
                {}},
        RunCase{"ListNameTooLong",
                "C:\\S.TXT p C:\\CORVANE\\" + std::string(49, 'L') + "\\V.DEL\r\n",
                {{"S.TXT", "x\r\n"}},
                "ERROR: Name too long in filter map: C:\\S.TXT p C:\\CORVANE\\" +
                    std::string(49, 'L') +
                    "\\V.DEL.\n"
                    "TRSYSERROR,TRFILTER,2,-1\n",
                {},
                {"S.QVF"}},
        RunCase{"OutputNameWouldGrowPastItsField",
                "C:\\CORVANE\\" + kDeepDir + "\\NOEXT p C:\\L.LST\r\n",
                {{"L.LST", "x\r\n"}, {"CORVANE/" + kDeepDir + "/NOEXT", "x\r\n"}},
                "ERROR: Name too long in filter map: C:\\CORVANE\\" + kDeepDir +
                    "\\NOEXT p C:\\L.LST.\n"
                    "TRSYSERROR,TRFILTER,2,-1\n",
                {},
                {"CORVANE/" + kDeepDir + "/NOEXT.QVF"}}),
    [](const ::testing::TestParamInfo<RunCase>& info) { return std::string(info.param.title); });

// Nothing is written to the scratch drive, so the first run has a home directory setting but no
// map, and the second has neither.
TEST(TrfilterStartTest, MissingMapAndMissingHome) {
  testkit::ScratchWorld world;
  platform::HostRun no_map =
      testkit::run(testkit::bin("trfilter"), {"TRFILTER"}, {"TRDIR=C:\\CORVANE"});
  EXPECT_EQ(0, no_map.exit_code);
  EXPECT_EQ("TRSYSERROR,TRFILTER,1,2\n", no_map.out);

  // By now the missing map has been checked, so the skip gives up only the second half, which
  // needs a run where no home directory is set.
  if (testkit::system_config_present()) GTEST_SKIP() << "a system configuration file is there";
  platform::HostRun no_home = testkit::run(testkit::bin("trfilter"), {"TRFILTER"}, {});
  EXPECT_EQ(0, no_home.exit_code);
  EXPECT_EQ("TRSYSERROR,TRFILTER,9,-1\n", no_home.out);
  // Beside the status line, standard error holds the hint that every program
  // gives.
  EXPECT_EQ(no_home.err.rfind("TRDIR is not set: it names the home directory of Corvane", 0), 0u)
      << no_home.err;
  // Comparing with another program's whole standard error shows that the text is common to both
  // and does not name the program.
  EXPECT_EQ(no_home.err, testkit::run(testkit::bin("trclean"), {"TRCLEAN"}, {}).err);
}

// --- A full disk: drive D is a small tmpfs (mounting needs root) -----

class TrfilterDiskFullTest : public ::testing::Test {
 protected:
  // Mounts a tmpfs of `size` onto drive D; returns false when this host does
  // not allow it.
  bool mount_drive_d(const std::string& size) {
    platform::HostRun run =
        testkit::run("/bin/mount",
                     {"mount", "-t", "tmpfs", "-o", "size=" + size, "tmpfs", world_.host('D')}, {});
    // Remembered so that TearDown unmounts only what was really mounted; a skipped test has
    // nothing to undo.
    mounted_ = run.exit_code == 0;
    return mounted_;
  }
  void TearDown() override {
    // TearDown runs before the fixture's members are destroyed, so the tmpfs is gone before world_
    // is.
    if (mounted_) testkit::run("/bin/umount", {"umount", world_.host('D')}, {});
  }

  // Filters D:\CAP.TXT, keeping all of it, and returns TRFILTER's output.
  std::string filter_capture(std::size_t bytes) {
    // Each line is 41 bytes with its CR LF, and only whole lines are added: a limit of 100000
    // gives 2439 lines or 99999 bytes, and 40000 gives 975 lines or 39975 bytes.
    std::string line = "a captured line that no pattern matches\r\n";
    std::string capture;
    while (capture.size() + line.size() <= bytes) capture += line;
    // This must come after mount_drive_d, since a file written earlier would be hidden beneath the
    // mounted tmpfs.
    testkit::ScratchWorld::write(world_.host('D', "CAP.TXT"), capture);
    // Map and list stay on drive C, so drive D holds only the source and the copy made beside it,
    // and the sizes chosen by the tests decide when it fills.
    write_files(world_, {{"L.LST", "never\r\n"}, {kMapFile, "D:\\CAP.TXT d C:\\L.LST\r\n"}});
    platform::HostRun run =
        testkit::run(testkit::bin("trfilter"), {"TRFILTER"}, {"TRDIR=C:\\CORVANE"});
    // Not fatal, because a fatal assertion cannot be used in a function that returns a value; the
    // output is still returned for comparison.
    EXPECT_EQ(0, run.exit_code) << run.err;
    return run.out;
  }

  testkit::ScratchWorld world_{"CD"};
  bool mounted_ = false;
};

// Source and full copy would need 199998 bytes against the disk's 131072, so writing fails while
// lines are still being filtered. That path prints the disk space message before the status line.
TEST_F(TrfilterDiskFullTest, DiskFullWhileFilteringIsReportedWith128) {
  // On a 128 KiB disk the 100 KB source leaves less room than the stream's
  // first block of output.
  if (!mount_drive_d("128k")) GTEST_SKIP() << "cannot mount a tmpfs here (needs root)";
  EXPECT_EQ("Cleaning: D:\\CAP.TXT\nERROR: Out of disk space.\nTRSYSERROR,TRFILTER,128,28\n",
            filter_capture(100000));
}

// The disk has 65536 bytes and the source takes 39975, leaving at most 25561 for a copy of equal
// size. The shortage shows only when the buffered output is flushed at the end, which gives status
// 8 and no message of its own.
TEST_F(TrfilterDiskFullTest, DiskFullOnlyAtTheFinalFlushGivesEightWithoutMessage) {
  // On a 64 KiB disk the 40 KB copy fits the stream's buffer but not the disk.
  if (!mount_drive_d("64k")) GTEST_SKIP() << "cannot mount a tmpfs here (needs root)";
  EXPECT_EQ("Cleaning: D:\\CAP.TXT\nTRSYSERROR,TRFILTER,8,28\n", filter_capture(40000));
}

}  // namespace
}  // namespace filter
