// The distribution as built: its files, the logon templates, the pattern
// lists at work in TRFILTER, and an installation from it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "installer/layout.h"
#include "installer/logon.h"
#include "platform/host_config.h"
#include "platform/host_process.h"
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

std::string dist(const std::string& file) {
  return std::string(CORVANE_BUILD_DIR) + "/dist/" + file;
}

// The lines of a CR LF text, without their line ends.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
    lines.push_back(text.substr(start, end - start));
  }
  return lines;
}

// The words of a blank-separated list, sorted.
std::vector<std::string> sorted_words(const char* list) {
  std::vector<std::string> words;
  std::istringstream in(list);
  for (std::string word; in >> word;) words.push_back(word);
  std::sort(words.begin(), words.end());
  return words;
}

// The build's lists of the distribution are the installer's table.
TEST(DistributionTest, BuildsTheFilesTheInstallerCopies) {
  std::vector<std::string> data_files;
  std::vector<std::string> programs;
  for (const auto& row : kDistribution) {
    (is_data_file(row) ? data_files : programs).push_back(row.name);
  }
  std::sort(data_files.begin(), data_files.end());
  std::sort(programs.begin(), programs.end());
  EXPECT_EQ(sorted_words(CORVANE_DIST_DATA_FILES), data_files);
  EXPECT_EQ(sorted_words(CORVANE_DIST_PROGRAMS), programs);
}

TEST(DistributionTest, HoldsTheTwentySixFiles) {
  for (const auto& row : kDistribution) {
    if (!is_data_file(row)) continue;
    const char* file = row.name;
    std::string text = ScratchWorld::read(dist(file));
    ASSERT_FALSE(text.empty()) << file;
    EXPECT_TRUE(text.ends_with("\r\n")) << file;
    // Every line end is CR LF, and no line is wider than the screen.
    std::string rejoined;
    for (const std::string& line : lines_of(text)) {
      EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << file << ": " << line;
      EXPECT_LE(line.size(), 79u) << file << ": " << line;
      rejoined += line + "\r\n";
    }
    EXPECT_TRUE(testkit::same_bytes(text, rejoined)) << file;
  }
  for (const auto& row : kDistribution) {
    if (is_data_file(row)) continue;
    const char* program = row.name;
    ASSERT_TRUE(ScratchWorld::exists(dist(program))) << program;
    EXPECT_NE(fs::status(dist(program)).permissions() & fs::perms::owner_exec, fs::perms::none)
        << program;
  }
  EXPECT_TRUE(testkit::same_bytes(ScratchWorld::read(testkit::bin("trindex")),
                                  ScratchWorld::read(dist("TRINDEX.EXE"))));
}

TEST(DistributionTest, TemplatesHoldOneKnownMarkerPerMarkedLine) {
  struct Template {
    const char* name;
    std::vector<std::string> fields;  // in the order they are asked
  };
  const Template templates[] = {
      {"NETDIAL.TSC", {"TYMNET'S PHONE", "ACCESS ID", "USER ID", "PASSWORD"}},
      {"LINEDIAL.TSC", {"VEQ's PHONE", "USER ID", "PASSWORD"}},
  };
  for (const Template& t : templates) {
    std::vector<std::string> found;
    for (const std::string& line : lines_of(ScratchWorld::read(dist(t.name)))) {
      EXPECT_LE(line.size(), 78u) << line;  // one template part, line end included
      std::size_t open = line.find('@');
      if (open == std::string::npos) continue;
      std::size_t close = line.find('@', open + 1);
      ASSERT_NE(close, std::string::npos) << line;
      EXPECT_EQ(line.find('@', close + 1), std::string::npos) << line;
      std::string field = line.substr(open + 1, close - open - 1);
      // The first keyword the line holds is the one filled in.
      std::string first;
      for (const auto& k : installer::kLogonFields) {
        if (first.empty() && line.find(k.keyword) != std::string::npos) first = k.keyword;
      }
      EXPECT_EQ(first, field) << line;
      found.push_back(field);
    }
    EXPECT_EQ(found, t.fields) << t.name;
  }
}

// TRFILTER with the map the installer writes and the lists as shipped.
TEST(DistributionTest, PatternListsDropPromptsAndKeepReports) {
  ScratchWorld w("C");
  for (const char* dir : {"TRNEW", "TRSUPP", "TRTOOLS"}) {
    ScratchWorld::make_dirs(w.host('C', std::string("CORVANE/") + dir));
  }
  fs::copy_file(dist("VEQ.DEL"), w.host('C', "CORVANE/TRSUPP/VEQ.DEL"));
  fs::copy_file(dist("KEEPLIST.FIL"), w.host('C', "CORVANE/TRSUPP/KEEPLIST.FIL"));
  ScratchWorld::write(
      w.host('C', "CORVANE/TRTOOLS/TRFILTER.TRD"),
      testkit::crlf("C:\\corvane\\trnew\\session.txt p C:\\corvane\\trsupp\\keeplist.fil\n"
                    "C:\\corvane\\trnew\\newmess.txt d C:\\corvane\\trsupp\\veq.del\n"
                    "C:\\corvane\\trnew\\newmail.txt d C:\\corvane\\trsupp\\veq.del\n"));
  const std::string message =
      "==========================\n"
      "ibm.pc/tools #12, from joe, 340 chars, Mon Dec 21 1992\n"
      "This is a comment to message 11\n"
      "--------------------------\n"
      "Ok: I agree, and -- More -- on that later.\n"
      "Reading new messages in the morning works; Main menu: is a prompt.\n"
      "[End of new messages] is what VEQ prints.\n"
      "VEQ Ok\n"
      "\n"
      "==========\n"
      "More? (Y/N) is asked by some programs.\n";
  const std::string newmess_capture =
      "Welcome to VEQ\n"
      "VEQ Ok: read new\n"
      "[Reading new messages in ibm.pc]\n" +
      message +
      "--More--\n"
      "[End of new messages]\n"
      "VEQ Ok: \n";
  const std::string mail =
      "From: ann@veq\n"
      "Message-Id: <123@veq>\n"
      "Subject: Press <Enter> to continue\n"
      "\n"
      "Press <Enter> to continue, she wrote.\n";
  const std::string newmail_capture =
      "VEQ Ok: mail read new\n"
      "[Reading new mail]\n" +
      mail +
      "Press <Enter> to continue.\n"
      "[End of new mail]\n";
  const std::string session =
      "Name: jdoe\n"
      "You have 2 new mail messages.\n"
      "There are 14 new messages in 3 conferences.\n"
      "There is 1 new message in ibm.pc.\n"
      "VEQ Ok: read new\n"
      "You have no new mail.\n"
      "Goodbye\n";
  ScratchWorld::write(w.host('C', "CORVANE/TRNEW/NEWMESS.TXT"), testkit::crlf(newmess_capture));
  ScratchWorld::write(w.host('C', "CORVANE/TRNEW/NEWMAIL.TXT"), testkit::crlf(newmail_capture));
  ScratchWorld::write(w.host('C', "CORVANE/TRNEW/SESSION.TXT"), testkit::crlf(session));

  auto r = testkit::run(testkit::bin("trfilter"), {"TRFILTER"}, {"TRDIR=C:\\CORVANE"});
  ASSERT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out.find("TRSYSERROR"), std::string::npos) << r.out;
  EXPECT_TRUE(testkit::same_bytes(testkit::crlf(message),
                                  ScratchWorld::read(w.host('C', "CORVANE/TRNEW/NEWMESS.QVF"))));
  EXPECT_TRUE(testkit::same_bytes(testkit::crlf(mail),
                                  ScratchWorld::read(w.host('C', "CORVANE/TRNEW/NEWMAIL.QVF"))));
  EXPECT_TRUE(testkit::same_bytes(
      testkit::crlf("You have 2 new mail messages.\nThere are 14 new messages in 3 conferences.\n"
                    "There is 1 new message in ibm.pc.\nYou have no new mail.\n"),
      ScratchWorld::read(w.host('C', "CORVANE/TRNEW/SESSION.QVF"))));
}

// An installation from the built distribution, with the SETUPTR and TARVO
// of the kit, and the installed TRFILTER at work.
TEST(DistributionTest, InstallsFromTheBuiltDistribution) {
  ScratchWorld w("CA");
  for (const auto& row : kDistribution) fs::copy_file(dist(row.name), w.host('A', row.name));
  const std::string replies =
      "c\nc\nC\n\\\ny\nA\n"  // opening dialogue
      "c\nn\nc\n"            // directories, Tarvo in TRTOOLS
      "n\n"                  // AUTOEXEC.BAT left alone
      "d\n5551234\ny\njdoe\ny\npw\ny\nc\n"
      "c\nc\n";
  auto r = testkit::run(w.host('A', "INSTTR.EXE"), {"INSTTR"}, {}, replies);
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_NE(r.out.find("SETUPTR: stored VEQ_NAME=jdoe in C:\\CORVANE\\TRSUPP\\SETUPTR.CFG\n"),
            std::string::npos)
      << r.out;
  // The installer's last words come first, then Tarvo's own.
  const std::string last_prompt = "Press <C> to continue installation or <^C> to abort.\n";
  std::size_t handed_over = r.out.rfind(last_prompt);
  ASSERT_NE(handed_over, std::string::npos);
  EXPECT_NE(r.out.rfind("Corvane (Tarvo).", handed_over), std::string::npos);
  EXPECT_GT(r.out.size(), handed_over + last_prompt.size()) << r.out;
  EXPECT_EQ(r.out.find("Could not spawn"), std::string::npos);
  for (const auto& row : kDistribution) {
    if (!is_data_file(row)) continue;
    EXPECT_TRUE(ScratchWorld::exists(w.host('C', std::string("CORVANE/TRSUPP/") + row.name)))
        << row.name;
  }

  ScratchWorld::write(w.host('C', "CORVANE/TRNEW/SESSION.TXT"),
                      testkit::crlf("VEQ Ok:\nYou have 1 new mail message.\n"));
  auto filter = testkit::run(w.host('C', "CORVANE/TRTOOLS/TRFILTER.EXE"), {"TRFILTER"},
                             {"TRDIR=C:\\CORVANE"});
  EXPECT_EQ(filter.out, "Cleaning: C:\\CORVANE\\TRNEW\\SESSION.TXT\n");
  EXPECT_EQ(ScratchWorld::read(w.host('C', "CORVANE/TRNEW/SESSION.QVF")),
            "You have 1 new mail message.\r\n");
}

// The next evening, in another shell that holds nothing of the kit: no
// TRDRIVES, no TRDIR, only the user's configuration folder that INSTTR
// wrote into. The installed TARVO finds its drives and home there and runs
// the whole cycle over the sample captures.
TEST(DistributionTest, TheNextEveningsShellNeedsNothingButTheConfigurationFile) {
  if (testkit::system_config_present()) GTEST_SKIP() << "a system configuration file is there";
  ScratchWorld w("CA");
  for (const auto& row : kDistribution) fs::copy_file(dist(row.name), w.host('A', row.name));
  auto install =
      testkit::run(w.host('A', "INSTTR.EXE"), {"INSTTR"}, {},
                   "c\nc\nC\n\\\ny\nA\nc\nn\nc\nn\nd\n5551234\ny\njdoe\ny\npw\ny\nc\nc\nc\n");
  ASSERT_EQ(install.exit_code, 0) << install.out;
  ASSERT_NE(install.out.find("Wrote " + w.config_file() + ".\n"), std::string::npos) << install.out;

  // A line the file does not take is told once on standard error, however
  // many programs the session starts.
  std::string conf = ScratchWorld::read(w.config_file());
  ScratchWorld::write(w.config_file(), conf + "PATH=/opt/bin\n");
  const std::vector<std::string> shell = {"XDG_CONFIG_HOME=" + w.config_home(), "HOME=" + w.root(),
                                          "PATH=/usr/bin:/bin"};
  const std::string samples = std::string(CORVANE_SOURCE_DIR) + "/samples/";
  platform::HostRun evening;
  ASSERT_EQ(platform::run_host_program(w.host('C', "CORVANE/TRTOOLS/TARVO.EXE"),
                                       {"tarvo", samples + "newmess.txt", samples + "newmail.txt",
                                        samples + "session.txt"},
                                       shell, "", &evening),
            0);
  EXPECT_EQ(evening.exit_code, 0) << evening.out << evening.err;
  EXPECT_NE(evening.out.find("Home directory: C:\\CORVANE\n"), std::string::npos) << evening.out;
  EXPECT_EQ(evening.out.find("TRSYSERROR"), std::string::npos) << evening.out;
  EXPECT_EQ(evening.err, w.config_file() +
                             ":5: line ignored (not a setting of Corvane): "
                             "PATH=/opt/bin\n");
  // The captures were filed and archived on the installed home.
  EXPECT_TRUE(ScratchWorld::exists(w.host('C', "CORVANE/NEW_MESS.LOG")));
  EXPECT_TRUE(ScratchWorld::exists(w.host('C', "CORVANE/YOURMAIL")));
  EXPECT_TRUE(ScratchWorld::exists(w.host('C', "CORVANE/TROLD/NEWMESS.TXT")));

  // Without that folder the same shell has no home, and says where to set
  // it.
  platform::HostRun bare;
  ASSERT_EQ(platform::run_host_program(w.host('C', "CORVANE/TRTOOLS/TARVO.EXE"), {"tarvo"},
                                       {"PATH=/usr/bin:/bin"}, "", &bare),
            0);
  EXPECT_NE(bare.exit_code, 0);
  EXPECT_NE(bare.err.find("TRDIR is not set"), std::string::npos) << bare.err;

  // TRDIR alone does not make an installation missing; the drive table does.
  const std::string tarvo = w.host('C', "CORVANE/TRTOOLS/TARVO.EXE");
  ASSERT_EQ(platform::run_host_program(tarvo, {"tarvo"}, {"TRDIR=C:\\CORVANE"}, "", &bare), 0);
  EXPECT_NE(bare.exit_code, 0);
  EXPECT_NE(bare.err.find("TRDRIVES is not set (nor in a configuration file), so drive C: is the"),
            std::string::npos)
      << bare.err;
  EXPECT_EQ(bare.err.find("install Corvane with INSTTR"), std::string::npos) << bare.err;
  // A home on a drive that the file's table lacks is named as such.
  ASSERT_EQ(
      platform::run_host_program(tarvo, {"tarvo"}, {"TRDIR=Q:\\CORVANE", shell[0]}, "", &bare), 0);
  EXPECT_NE(bare.err.find("Drive Q: is not in the drive table: TRDRIVES of " + w.config_file() +
                          " lists " + w.drives() + "."),
            std::string::npos)
      << bare.err;
}

}  // namespace
