// These tests run the whole cycle with the built tools in TRTOOLS, over small
// captures.
#include "session/cycle.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/dos.h"
#include "session/captured_run.h"
#include "session/cycle_lock.h"
#include "testkit/test_home.h"
#include "testkit/test_messages.h"
#include "testkit/testkit.h"

namespace {

using session::run_captured;
using testkit::ScratchWorld;
using testkit::TestHome;

// Returns a long-layout message by alice, dated as the service dates them.
std::string message(const std::string& topic, unsigned number, const std::string& body) {
  return testkit::message(topic, number, body, "alice", "Mon Dec 21 2026");
}

// The fixture holds a home with the built tools, the filter map and its two
// pattern lists, and three captures outside it.
class CycleTest : public ::testing::Test {
 protected:
  CycleTest() {
    ScratchWorld::write(home_.home_host("TRTOOLS/TRFILTER.TRD"),
                        "C:\\CORVANE\\TRNEW\\SESSION.TXT p C:\\CORVANE\\TRSUPP\\KEEPLIST.FIL\r\n"
                        "C:\\CORVANE\\TRNEW\\NEWMESS.TXT d C:\\CORVANE\\TRSUPP\\VEQ.DEL\r\n"
                        "C:\\CORVANE\\TRNEW\\NEWMAIL.TXT d C:\\CORVANE\\TRSUPP\\VEQ.DEL\r\n");
    ScratchWorld::write(home_.home_host("TRSUPP/VEQ.DEL"), "VEQ Ok:*\r\n--More--??\r\n");
    ScratchWorld::write(home_.home_host("TRSUPP/KEEPLIST.FIL"), "CONNECT*\r\n");
    // corvane/general lacks number 3; corvane/help holds number 7 twice.
    ScratchWorld::write(home_.host("messages.cap"),
                        "VEQ Ok: read new\r\nwelcome text\r\n" +
                            message("corvane/general", 1, "first\r\n--More--\r\n") +
                            message("corvane/general", 2, "second\r\n") +
                            message("corvane/help", 7, "help one\r\n") +
                            message("corvane/general", 4, "fourth\r\n") +
                            message("corvane/help", 7, "help again\r\n"));
    ScratchWorld::write(home_.host("mail.cap"),
                        "From: bob@veq.example\r\nMessage-Id: <m.101@veq.example>\r\n"
                        "Subject: lunch\r\n\r\nAt noon?\r\n");
    ScratchWorld::write(home_.host("session.cap"), "CONNECT 2400\r\nVEQ Ok: bye\r\n");
  }

  TestHome home_;

  testkit::ProcessHome trdir_;
};

TEST_F(CycleTest, FilesTheCapturesAndReports) {
  session::SessionRun run = run_captured(
      {home_.host("messages.cap"), home_.host("mail.cap"), "-s", home_.host("session.cap")});
  ASSERT_EQ(run.exit_code, session::kSessionDone) << run.out << run.err;

  // The captures were recognised and every tool ran.
  EXPECT_NE(run.out.find("conference messages: " + home_.host("messages.cap") +
                         " -> C:\\CORVANE\\TRNEW\\NEWMESS.TXT"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("mail: " + home_.host("mail.cap") + " -> C:\\CORVANE\\TRNEW\\NEWMAIL.TXT"),
            std::string::npos);
  EXPECT_EQ(run.out.find("skipped"), std::string::npos) << run.out;

  // The topic files have the filter's line gone and the repeat dropped.
  std::string general = ScratchWorld::read(home_.home_host("CORVANE/GENERAL.TXT"));
  EXPECT_NE(general.find("first\r\n"), std::string::npos);
  EXPECT_EQ(general.find("--More--"), std::string::npos);
  EXPECT_NE(general.find("#4, from alice"), std::string::npos);
  std::string help = ScratchWorld::read(home_.home_host("CORVANE/HELP.TXT"));
  EXPECT_EQ(help.find("help one"), std::string::npos);
  EXPECT_NE(help.find("help again"), std::string::npos);
  EXPECT_NE(ScratchWorld::read(home_.home_host("YOURMAIL/MAIL.TXT")).find("At noon?"),
            std::string::npos);
  EXPECT_EQ(ScratchWorld::read(home_.home_host("MISSING.TXT")),
            "Join corvane/general\r\nFile 3\r\n");

  // The report gives the lists first, each topic with its first new message
  // and its file on this machine, then the totals; the cycle log keeps it
  // whole.
  const std::string host_home = home_.home_host();
  const std::string report = run.out.substr(run.out.find("\nReport of this cycle"));
  EXPECT_TRUE(testkit::same_bytes(
      "\nReport of this cycle\n"
      "  Filed in this run (count, the first new message, the file on this machine):\n"
      "    corvane/general                      3  from #1       " +
          host_home +
          "/CORVANE/GENERAL.TXT\n"
          "    corvane/help                         2  from #7       " +
          host_home +
          "/CORVANE/HELP.TXT\n"
          "    yourmail/mail                        1  from #101     " +
          host_home +
          "/YOURMAIL/MAIL.TXT\n"
          "  New to JOINED.TXT:\n"
          "    corvane/general\n"
          "    corvane/help\n"
          "    yourmail/mail\n"
          "  Reported missing (listed in C:\\CORVANE\\MISSING.TXT):\n"
          "    corvane/general: 3\n"
          "  Duplicates dropped:\n"
          "    corvane/help: 7\n"
          "  Captures are archived in C:\\CORVANE\\TROLD\n"
          "  Topic files are in C:\\CORVANE, one folder for each conference\n"
          "    on this machine: " +
          host_home +
          "\n"
          "  Messages filed in this run: 6\n"
          "  Topics new to JOINED.TXT: 3\n"
          "  Messages reported missing: 1 (listed in C:\\CORVANE\\MISSING.TXT)\n"
          "  Duplicates dropped: 1\n",
      report));
  EXPECT_TRUE(
      testkit::same_bytes(testkit::crlf(report), ScratchWorld::read(home_.home_host("CYCLE.LOG"))));

  // TRNEW is emptied, and the captures are archived.
  EXPECT_TRUE(home_.listing("TRNEW").empty());
  EXPECT_EQ(home_.listing("TROLD"),
            (std::vector<std::string>{"NEWMAIL.TXT", "NEWMESS.TXT", "RECOVER.TXT", "SESSION.TXT"}));
  EXPECT_EQ(ScratchWorld::read(home_.home_host("TROLD/RECOVER.TXT")), "CONNECT 2400\r\n");

  // A second cycle over new mail reports only its own filing.
  ScratchWorld::write(home_.host("mail2.cap"),
                      "From: carol@veq.example\r\nMessage-Id: <m.102@veq.example>\r\n"
                      "Subject: re\r\n\r\nYes.\r\n");
  run = run_captured({"-m", home_.host("mail2.cap")});
  ASSERT_EQ(run.exit_code, session::kSessionDone) << run.out << run.err;
  EXPECT_NE(run.out.find("[TRINDEX] skipped"), std::string::npos);
  EXPECT_NE(run.out.find("  Filed in this run (count, the first new message, the file on this "
                         "machine):\n    yourmail/mail                        1  from #102  "),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("  Messages filed in this run: 1\n"), std::string::npos);
  EXPECT_NE(run.out.find("  Topics new to JOINED.TXT: 0\n"), std::string::npos);
}

TEST_F(CycleTest, AnInterruptedUpdateIsRolledBackBeforeTheCycle) {
  ASSERT_EQ(run_captured({"-m", home_.host("mail.cap")}).exit_code, session::kSessionDone);
  const std::string log = ScratchWorld::read(home_.home_host("NEW_MESS.LOG"));
  ASSERT_FALSE(log.empty());
  // This is what a TRUPDATE killed after its first log line leaves behind.
  ScratchWorld::write(home_.home_host("NEW_MESS.LOG"),
                      log + "yourmail/mail                   000999 N\r\n");
  ScratchWorld::write(home_.home_host("TRUPDATE.QVJ"),
                      "A\t" + std::to_string(log.size()) + "\tC:\\CORVANE\\NEW_MESS.LOG\n");

  ScratchWorld::write(home_.host("mail2.cap"),
                      "From: carol@veq.example\r\nMessage-Id: <m.102@veq.example>\r\n"
                      "Subject: re\r\n\r\nYes.\r\n");
  session::SessionRun run = run_captured({"-m", home_.host("mail2.cap")});
  ASSERT_EQ(run.exit_code, session::kSessionDone) << run.out << run.err;
  EXPECT_NE(run.out.find("Rolled back an interrupted TRUPDATE run.\n"), std::string::npos)
      << run.out;
  EXPECT_FALSE(ScratchWorld::exists(home_.home_host("TRUPDATE.QVJ")));
  EXPECT_NE(run.out.find("  Messages filed in this run: 1\n"), std::string::npos) << run.out;
  const std::string after = ScratchWorld::read(home_.home_host("NEW_MESS.LOG"));
  EXPECT_EQ(after.find("000999"), std::string::npos);
  EXPECT_EQ(after.substr(0, log.size()), log);
  EXPECT_EQ(after.size(),
            log.size() + std::string("yourmail/mail                   000102 N\r\n").size());
}

TEST_F(CycleTest, StatusLineStopsTheCycleAndARerunFinishesIt) {
  home_.install_script("TRUPDATE.EXE",
                       "echo 'TRSYSERROR,C:\\CORVANE\\TRTOOLS\\TRUPDATE.EXE,27,0'\n");
  session::SessionRun run = run_captured({home_.host("messages.cap")});
  EXPECT_EQ(run.exit_code, session::kSessionCycleStopped);
  EXPECT_NE(run.out.find("TRUPDATE stopped with status 27: the capture ends before all lines of a "
                         "message are read"),
            std::string::npos)
      << run.out;
  EXPECT_EQ(run.out.find("Report of this cycle"), std::string::npos);
  EXPECT_EQ(run.out.find("[TRCLEAN]"), std::string::npos);
  EXPECT_EQ(home_.listing("TRNEW"),
            (std::vector<std::string>{"NEWMESS.QVF", "NEWMESS.QVX", "NEWMESS.TXT"}));
  EXPECT_TRUE(home_.listing("TROLD").empty());

  // Another capture cannot come in before the stopped cycle is finished.
  ScratchWorld::write(home_.host("other.cap"), message("corvane/general", 9, "later\r\n"));
  run = run_captured({home_.host("other.cap")});
  EXPECT_EQ(run.exit_code, session::kSessionRefused);
  EXPECT_NE(run.err.find("A cycle stopped before it was finished"), std::string::npos) << run.err;
  // When it is given again, the same capture goes on with the cycle, as a run
  // without FILE does; a capture filed once is not filed again.
  home_.install_program(testkit::bin("trupdate"), "TRUPDATE.EXE");
  run = run_captured({home_.host("messages.cap")});
  ASSERT_EQ(run.exit_code, session::kSessionDone) << run.out << run.err;
  EXPECT_NE(run.out.find("it goes on from where it stopped"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("  Messages filed in this run: 5\n"), std::string::npos) << run.out;
  EXPECT_TRUE(home_.listing("TRNEW").empty());
  run = run_captured({home_.host("messages.cap")});
  EXPECT_EQ(run.exit_code, session::kSessionRefused);
  EXPECT_NE(run.err.find(home_.host("messages.cap") +
                         " holds the same bytes as the capture of conference messages filed on "),
            std::string::npos)
      << run.err;
}

// A service sends an evening again, with one more line. What the topic files
// hold already is not filed again, and the report says so; a message whose
// bytes differ is filed, and the check keeps the later copy.
TEST_F(CycleTest, AnEveningSentAgainFilesOnlyWhatIsNew) {
  const std::string general = message("corvane/general", 1, "first\r\n--More--\r\n") +
                              message("corvane/general", 2, "second\r\n") +
                              message("corvane/general", 4, "fourth\r\n");
  const std::string mail101 =
      "From: bob@veq.example\r\nMessage-Id: <m.101@veq.example>\r\nSubject: lunch\r\n\r\nAt "
      "noon?\r\n";
  ScratchWorld::write(home_.host("evening.cap"), "VEQ Ok: read new\r\n" + general);
  session::SessionRun run = run_captured({home_.host("evening.cap"), home_.host("mail.cap")});
  ASSERT_EQ(run.exit_code, session::kSessionDone) << run.out << run.err;
  const std::string log = ScratchWorld::read(home_.home_host("NEW_MESS.LOG"));
  const std::string missing = ScratchWorld::read(home_.home_host("MISSING.TXT"));
  const std::string topic = ScratchWorld::read(home_.home_host("CORVANE/GENERAL.TXT"));
  const std::string mail = ScratchWorld::read(home_.home_host("YOURMAIL/MAIL.TXT"));

  ScratchWorld::write(home_.host("again.cap"),
                      "VEQ Ok: read new\r\nYou have 3 new messages.\r\n" + general);
  ScratchWorld::write(home_.host("mail-again.cap"),
                      mail101 +
                          "From: carol@veq.example\r\nMessage-Id: <m.102@veq.example>\r\n"
                          "Subject: re\r\n\r\nYes.\r\n");
  run = run_captured({home_.host("again.cap"), home_.host("mail-again.cap")});
  ASSERT_EQ(run.exit_code, session::kSessionDone) << run.out << run.err;
  EXPECT_NE(run.out.find("  Filed already, not filed again (the same number and bytes were in "
                         "the topic file):\n"
                         "    corvane/general                      3\n"
                         "    yourmail/mail                        1\n"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("  Messages filed in this run: 1\n"
                         "  Messages filed already, not filed again: 4\n"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("[TRINDEX] skipped: no topic was filed into"), std::string::npos);
  EXPECT_EQ(ScratchWorld::read(home_.home_host("NEW_MESS.LOG")),
            log + "yourmail/mail                   000102 N\r\n");
  EXPECT_EQ(ScratchWorld::read(home_.home_host("MISSING.TXT")), missing);
  EXPECT_EQ(ScratchWorld::read(home_.home_host("CORVANE/GENERAL.TXT")), topic);
  const std::string mail_now = ScratchWorld::read(home_.home_host("YOURMAIL/MAIL.TXT"));
  EXPECT_EQ(mail_now.substr(0, mail.size()), mail);
  EXPECT_EQ(mail_now.find("At noon?", mail.size()), std::string::npos);
  EXPECT_NE(mail_now.find("Yes.", mail.size()), std::string::npos);

  // Number 4 is sent again with other bytes, and number 5 is new.
  ScratchWorld::write(home_.host("changed.cap"),
                      message("corvane/general", 2, "second\r\n") +
                          message("corvane/general", 4, "fourth, mended\r\n") +
                          message("corvane/general", 5, "fifth\r\n"));
  run = run_captured({home_.host("changed.cap")});
  ASSERT_EQ(run.exit_code, session::kSessionDone) << run.out << run.err;
  EXPECT_NE(run.out.find("  Messages filed in this run: 2\n"
                         "  Messages filed already, not filed again: 1\n"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("  Duplicates dropped: 1\n"), std::string::npos) << run.out;
  const std::string mended = ScratchWorld::read(home_.home_host("CORVANE/GENERAL.TXT"));
  EXPECT_NE(mended.find("fourth, mended\r\n"), std::string::npos);
  EXPECT_EQ(mended.find("fourth\r\n"), std::string::npos);
  EXPECT_EQ(ScratchWorld::read(home_.home_host("NEW_MESS.LOG")),
            log +
                "yourmail/mail                   000102 N\r\n"
                "corvane/general                 000004 N\r\n"
                "corvane/general                 000005 N\r\n");
}

// When TRCLEAN cannot replace last evening's read-only copy in TROLD, the
// cycle stops before its report with the capture in TRNEW. A rerun files
// nothing twice, and once the copy can be replaced it finishes the cycle.
TEST_F(CycleTest, ACaptureTrcleanCannotArchiveStopsTheCycleUntilItCan) {
  ScratchWorld::write(home_.home_host("TROLD/NEWMESS.TXT"), "last evening\r\n");
  ASSERT_EQ(platform::set_attributes("C:\\CORVANE\\TROLD\\NEWMESS.TXT", platform::kAttrReadOnly),
            0);
  session::SessionRun run =
      run_captured({home_.host("messages.cap"), "-s", home_.host("session.cap")});
  EXPECT_EQ(run.exit_code, session::kSessionCycleStopped) << run.out << run.err;
  EXPECT_NE(run.out.find("ERROR: Not archived, left in TRNEW: C:\\CORVANE\\TRNEW\\NEWMESS.TXT.\n"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("TRCLEAN stopped with status 41: a capture could not be moved to TROLD"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("the cycle goes on with TRCLEAN"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("Report of this cycle"), std::string::npos);
  EXPECT_EQ(home_.listing("TRNEW"), (std::vector<std::string>{"NEWMESS.TXT"}));
  const std::string log = ScratchWorld::read(home_.home_host("NEW_MESS.LOG"));
  const std::string missing = ScratchWorld::read(home_.home_host("MISSING.TXT"));
  EXPECT_FALSE(ScratchWorld::exists(home_.home_host("FILED.LOG")));

  // The copy is not mended yet, so the cycle stops again and nothing is filed
  // again.
  run = run_captured({});
  EXPECT_EQ(run.exit_code, session::kSessionCycleStopped) << run.out << run.err;
  EXPECT_EQ(ScratchWorld::read(home_.home_host("NEW_MESS.LOG")), log);

  ASSERT_EQ(platform::set_attributes("C:\\CORVANE\\TROLD\\NEWMESS.TXT", 0), 0);
  run = run_captured({});
  ASSERT_EQ(run.exit_code, session::kSessionDone) << run.out << run.err;
  EXPECT_NE(run.out.find("  Messages filed in this run: 5\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("  Duplicates dropped: 1\n"), std::string::npos) << run.out;
  EXPECT_EQ(ScratchWorld::read(home_.home_host("NEW_MESS.LOG")), log);
  EXPECT_EQ(ScratchWorld::read(home_.home_host("MISSING.TXT")), missing);
  EXPECT_TRUE(home_.listing("TRNEW").empty());
  EXPECT_EQ(ScratchWorld::read(home_.home_host("TROLD/NEWMESS.TXT")),
            ScratchWorld::read(home_.host("messages.cap")));

  // The capture was filed once, so given again, or put back in TRNEW, it is
  // refused.
  run = run_captured({home_.host("messages.cap")});
  EXPECT_EQ(run.exit_code, session::kSessionRefused);
  EXPECT_NE(run.err.find("filed on "), std::string::npos) << run.err;
  std::filesystem::copy_file(home_.home_host("TROLD/NEWMESS.TXT"),
                             home_.home_host("TRNEW/NEWMESS.TXT"));
  run = run_captured({});
  EXPECT_EQ(run.exit_code, session::kSessionRefused);
  EXPECT_NE(run.err.find("C:\\CORVANE\\TRNEW\\NEWMESS.TXT holds the same bytes as the capture of "
                         "conference messages filed on "),
            std::string::npos)
      << run.err;
  EXPECT_EQ(ScratchWorld::read(home_.home_host("NEW_MESS.LOG")), log);
}

// Only tarvo finishes a stopped cycle: a tool run by hand refuses and touches
// nothing. A capture that was archived without being filed is
// filed when it is given.
TEST_F(CycleTest, ToolsRunByHandRefuseWhileACycleIsUnfinished) {
  home_.install_script("TRUPDATE.EXE",
                       "echo 'TRSYSERROR,C:\\CORVANE\\TRTOOLS\\TRUPDATE.EXE,28,28'\n");
  session::SessionRun run = run_captured({home_.host("messages.cap")});
  ASSERT_EQ(run.exit_code, session::kSessionCycleStopped) << run.out << run.err;
  const std::vector<std::string> waiting = home_.listing("TRNEW");

  struct ByHand {
    const char* program;
    std::vector<std::string> args;
  };
  const ByHand runs[] = {
      {"trclean", {}},
      {"trupdate", {"C:\\CORVANE\\TRNEW\\NEWMESS.QVF"}},
      {"trindex", {"C:\\CORVANE\\TRNEW\\NEWMESS.QVU", "C:\\CORVANE\\MISSING.TXT"}},
      {"trindex", {"-C:\\CORVANE\\TRNEW\\NEWMESS.QVF"}},
      {"trmail", {"-C:\\CORVANE\\TRNEW\\NEWMAIL.QVF"}},
      {"trfilter", {}},
  };
  for (const ByHand& r : runs) {
    std::vector<std::string> args = {r.program};
    args.insert(args.end(), r.args.begin(), r.args.end());
    platform::HostRun tool = testkit::run(testkit::bin(r.program), args, {"TRDIR=C:\\CORVANE"});
    EXPECT_EQ(tool.exit_code, 0) << r.program;
    EXPECT_EQ(tool.out,
              "ERROR: A processing cycle is unfinished (C:\\CORVANE\\CYCLE.QVJ is there): run "
              "tarvo to finish it.\nTRSYSERROR," +
                  std::string(r.program) + ",127,-1\n")
        << r.program;
    EXPECT_EQ(home_.listing("TRNEW"), waiting) << r.program;
  }
  EXPECT_TRUE(home_.listing("TROLD").empty());
  EXPECT_FALSE(ScratchWorld::exists(home_.home_host("NEW_MESS.LOG")));

  // The stopped cycle is given up by hand (its journal and captures are
  // removed) and its capture archived; it was never filed, so it is filed when
  // given.
  std::filesystem::remove(home_.home_host("CYCLE.QVJ"));
  ASSERT_EQ(testkit::run(testkit::bin("trclean"), {"trclean"}, {"TRDIR=C:\\CORVANE"}).exit_code, 0);
  EXPECT_EQ(ScratchWorld::read(home_.home_host("TROLD/NEWMESS.TXT")),
            ScratchWorld::read(home_.host("messages.cap")));
  home_.install_program(testkit::bin("trupdate"), "TRUPDATE.EXE");
  run = run_captured({home_.host("messages.cap")});
  ASSERT_EQ(run.exit_code, session::kSessionDone) << run.out << run.err;
  EXPECT_NE(run.out.find("  Messages filed in this run: 5\n"), std::string::npos) << run.out;
}

TEST_F(CycleTest, ToolsThatFailOtherwiseStopTheCycle) {
  struct Case {
    const char* name;
    std::string script;
    std::string said;
  };
  const Case cases[] = {
      {"exit code 55", "exit 55\n", "TRFILTER ended with exit code 55"},
      {"a signal", "kill -TERM $$\n", "TRFILTER was ended by signal 15"},
      {"not a program", "", "TRFILTER cannot be started"},
  };
  for (const Case& c : cases) {
    if (c.script.empty()) {
      ScratchWorld::write(home_.home_host("TRTOOLS/TRFILTER.EXE"), "not a program");
    } else {
      home_.install_script("TRFILTER.EXE", c.script);
    }
    session::SessionRun run = run_captured({"-s", home_.host("session.cap")});
    EXPECT_EQ(run.exit_code, session::kSessionCycleStopped) << c.name;
    EXPECT_NE(run.out.find(c.said), std::string::npos) << c.name << ":\n" << run.out;
    EXPECT_EQ(home_.listing("TRNEW"), std::vector<std::string>{"SESSION.TXT"}) << c.name;
    // The next case is a cycle of its own.
    std::filesystem::remove(home_.home_host("TRNEW/SESSION.TXT"));
    std::filesystem::remove(home_.home_host("CYCLE.QVJ"));
  }
}

TEST_F(CycleTest, WhatFilteringLeavesDecidesTheSteps) {
  // The capture is named as messages but has no separator line, so the filter
  // drops it all.
  ScratchWorld::write(home_.host("text.cap"), "just text\r\n");
  session::SessionRun run = run_captured({"-n", home_.host("text.cap")});
  EXPECT_EQ(run.exit_code, session::kSessionDone) << run.out;
  EXPECT_NE(run.out.find("[TRINDEX] skipped: no conference message left after filtering"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("[TRMAIL] skipped: no mail captured (no NEWMAIL.TXT)"), std::string::npos);
  EXPECT_NE(run.out.find("  Messages filed in this run: 0\n"), std::string::npos);

  // A capture that the filter map does not name is not archived unfiled.
  ScratchWorld::write(home_.home_host("TRTOOLS/TRFILTER.TRD"),
                      "C:\\CORVANE\\TRNEW\\NEWMESS.TXT d C:\\CORVANE\\TRSUPP\\VEQ.DEL\r\n");
  run = run_captured({home_.host("mail.cap")});
  EXPECT_EQ(run.exit_code, session::kSessionCycleStopped);
  EXPECT_NE(run.out.find("TRFILTER left no filtered copy C:\\CORVANE\\TRNEW\\NEWMAIL.QVF"),
            std::string::npos)
      << run.out;
  EXPECT_EQ(home_.listing("TRNEW"), std::vector<std::string>{"NEWMAIL.TXT"});
}

TEST_F(CycleTest, NothingWaitingRunsNoTool) {
  home_.install_script("TRFILTER.EXE", "echo TRSYSERROR,X,1,2\n");
  session::SessionRun run = run_captured({});
  EXPECT_EQ(run.exit_code, session::kSessionDone);
  EXPECT_NE(run.err.find("No capture waits in C:\\CORVANE\\TRNEW."), std::string::npos) << run.err;
  EXPECT_TRUE(
      run.out.ends_with("No news or mail server is set (NEWS_SERVER, MAIL_SERVER), and no "
                        "capture waits: nothing to do.\n"))
      << run.out;
  EXPECT_EQ(run.out.find("[TRFILTER]"), std::string::npos);
}

TEST_F(CycleTest, ASecondCycleWaitsForTheLockAndItsToolsRunUnderIt) {
  // TRCLEAN notes the lock variable that the cycle gave it.
  home_.install_script("TRCLEAN.EXE", "printf '%s\\n' \"$TRLOCK\" > " + home_.host("lock-seen") +
                                          "\nexec " + testkit::bin("trclean") + "\n");
  platform::FileLock other_cycle;
  ASSERT_EQ(other_cycle.acquire("C:\\CORVANE\\TRLOCK.LCK", false), 1);

  const std::string out = home_.host("tarvo.out");
  const std::string command = testkit::bin("tarvo") + " -s " + home_.host("session.cap") + " > " +
                              out + " 2>&1; echo $? > " + home_.host("tarvo.rc");
  std::thread session([&] { std::system(command.c_str()); });
  // The session says that it waits, and has brought nothing in yet.
  for (int i = 0; i < 3000 && ScratchWorld::read(out).find("Waiting") == std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_TRUE(home_.listing("TRNEW").empty());
  other_cycle.release();
  session.join();

  const std::string said = ScratchWorld::read(out);
  EXPECT_EQ(ScratchWorld::read(home_.host("tarvo.rc")), "0\n") << said;
  const std::size_t waiting = said.find(session::kWaitingText);
  ASSERT_NE(waiting, std::string::npos) << said;
  EXPECT_EQ(said.find(session::kWaitingText, waiting + 1), std::string::npos);
  EXPECT_NE(said.find("Report of this cycle"), std::string::npos) << said;
  EXPECT_EQ(ScratchWorld::read(home_.host("lock-seen")), "C:\\CORVANE\n");

  // A session started under a caller's lock on this home does not wait.
  ASSERT_EQ(other_cycle.acquire("C:\\CORVANE\\TRLOCK.LCK", false), 1);
  platform::set_env("TRLOCK", "c:/corvane");
  ScratchWorld::write(home_.host("session2.cap"), "CONNECT 9600\r\n");
  session::SessionRun run = run_captured({"-s", home_.host("session2.cap")});
  platform::set_env("TRLOCK", nullptr);
  EXPECT_EQ(run.exit_code, session::kSessionDone) << run.out;
  EXPECT_EQ(run.out.find("Waiting"), std::string::npos);
}

TEST_F(CycleTest, TwoCyclesAtOnceFileAsOneAfterTheOther) {
  ScratchWorld::write(home_.host("a.cap"), message("corvane/general", 1, "one\r\n") +
                                               message("corvane/general", 2, "two\r\n"));
  ScratchWorld::write(home_.host("b.cap"), message("boats/charts", 5, "five\r\n") +
                                               message("boats/charts", 6, "six\r\n"));
  auto filed = [this] {
    return ScratchWorld::read(home_.home_host("CORVANE/GENERAL.TXT")) + "|" +
           ScratchWorld::read(home_.home_host("BOATS/CHARTS.TXT")) + "|" +
           ScratchWorld::read(home_.home_host("JOINED.TXT"));
  };
  auto command = [this](const char* capture) {
    return testkit::bin("tarvo") + " " + home_.host(capture) + " > " +
           home_.host(std::string(capture) + ".out") + " 2>&1";
  };

  ASSERT_EQ(std::system(command("a.cap").c_str()), 0);
  ASSERT_EQ(std::system(command("b.cap").c_str()), 0);
  const std::string one_after_the_other = filed();
  // The record goes too, because a capture filed once is not filed again.
  for (const char* file :
       {"CORVANE", "BOATS", "JOINED.TXT", "NEW_MESS.LOG", "TROLD", "FILED.LOG"}) {
    std::filesystem::remove_all(home_.home_host(file));
  }
  ScratchWorld::make_dirs(home_.home_host("TROLD"));

  int results[2] = {-1, -1};
  std::thread first([&] { results[0] = std::system(command("a.cap").c_str()); });
  std::thread second([&] { results[1] = std::system(command("b.cap").c_str()); });
  first.join();
  second.join();
  EXPECT_EQ(results[0], 0) << ScratchWorld::read(home_.host("a.cap.out"));
  EXPECT_EQ(results[1], 0) << ScratchWorld::read(home_.host("b.cap.out"));
  EXPECT_EQ(filed(), one_after_the_other);
  EXPECT_TRUE(home_.listing("TRNEW").empty());
}

}  // namespace

namespace {

// A key pressed while a tool runs (the tool ignores it, as tools do) stops the
// session before the next tool, and the rerun finishes the cycle.
TEST(CycleBreakKeyTest, CtrlCStopsTheCycleBetweenTwoToolsAndTheRerunGoesOn) {
  for (const char* tool : {"TRFILTER", "TRINDEX"}) {
    SCOPED_TRACE(tool);
    TestHome home;
    testkit::ProcessHome trdir;
    ScratchWorld::write(home.home_host("TRTOOLS/TRFILTER.TRD"),
                        "C:\\CORVANE\\TRNEW\\NEWMESS.TXT d C:\\CORVANE\\TRSUPP\\VEQ.DEL\r\n");
    ScratchWorld::write(home.home_host("TRSUPP/VEQ.DEL"), "VEQ Ok:*\r\n");
    ScratchWorld::write(home.host("messages.cap"),
                        message("corvane/general", 1, "one\r\n") +
                            message("corvane/general", 3, "three\r\n") +
                            message("corvane/general", 3, "three again\r\n"));
    // TRFILTER presses the key at once, and TRINDEX presses it during the check
    // (list mode, two arguments or more), which then must run again.
    std::string real = testkit::bin(std::string(tool) == "TRFILTER" ? "trfilter" : "trindex");
    home.install_script(std::string(tool) + ".EXE",
                        std::string(std::string(tool) == "TRINDEX" ? "[ $# -ge 2 ] && " : "") +
                            "kill -INT $PPID\nexec " + real + " \"$@\"\n");
    platform::HostRun stopped = testkit::run(
        testkit::bin("tarvo"), {"tarvo", home.host("messages.cap")}, {"TRDIR=C:\\CORVANE"});
    EXPECT_EQ(stopped.exit_code, session::kSessionInterrupted) << stopped.out << stopped.err;
    EXPECT_NE(stopped.out.find("Ctrl-C: the cycle stopped between two tools"), std::string::npos)
        << stopped.out;
    EXPECT_EQ(stopped.out.find("[TRCLEAN]"), std::string::npos);
    EXPECT_EQ(stopped.out.find("Report of this cycle"), std::string::npos);
    EXPECT_TRUE(ScratchWorld::exists(home.home_host("TRNEW/NEWMESS.TXT")));

    home.install_program(real, std::string(tool) + ".EXE");
    platform::HostRun again = testkit::run(testkit::bin("tarvo"), {"tarvo"}, {"TRDIR=C:\\CORVANE"});
    EXPECT_EQ(again.exit_code, session::kSessionDone) << again.out << again.err;
    EXPECT_NE(again.out.find("it goes on from where it stopped"), std::string::npos);
    EXPECT_NE(again.out.find("[TRINDEX] checking the topics"), std::string::npos) << again.out;
    EXPECT_NE(again.out.find("  Messages filed in this run: 3\n"), std::string::npos) << again.out;
    // The check that stopped after it had dropped the repeat runs again and
    // finds none, but the report still names the repeat that the first run
    // dropped; the report of the missing one goes into MISSING.TXT once.
    EXPECT_NE(again.out.find("  Duplicates dropped:\n    corvane/general: 3\n"), std::string::npos)
        << again.out;
    EXPECT_NE(again.out.find("  Duplicates dropped: 1\n"), std::string::npos) << again.out;
    EXPECT_EQ(ScratchWorld::read(home.home_host("MISSING.TXT")),
              "Join corvane/general\r\nFile 2\r\n");
    EXPECT_TRUE(home.listing("TRNEW").empty());
  }
}

}  // namespace

namespace {

// Ctrl-C typed at a real terminal goes to TARVO and to the tool it runs. The
// tool goes on, and the session stops before the next tool.
TEST(CycleBreakKeyTest, CtrlCAtTheTerminalStopsTheSessionAfterTheRunningTool) {
  TestHome home;
  testkit::ProcessHome trdir;
  ScratchWorld::write(home.home_host("TRTOOLS/TRFILTER.TRD"),
                      "C:\\CORVANE\\TRNEW\\NEWMESS.TXT d C:\\CORVANE\\TRSUPP\\VEQ.DEL\r\n");
  ScratchWorld::write(home.home_host("TRSUPP/VEQ.DEL"), "VEQ Ok:*\r\n");
  ScratchWorld::write(home.host("messages.cap"), message("corvane/general", 1, "one\r\n"));
  // This tool takes a while and ignores the key, as the tools do.
  home.install_script("TRFILTER.EXE", "trap '' INT QUIT\nsleep 0.5\nexec " +
                                          testkit::bin("trfilter") + " \"$@\"\n");
  platform::HostRun run;
  ASSERT_EQ(platform::run_in_terminal(
                testkit::bin("tarvo"), {"tarvo", home.host("messages.cap")},
                {"TRDIR=C:\\CORVANE", "TRDRIVES=" + std::string(std::getenv("TRDRIVES")),
                 "PATH=/usr/bin:/bin"},
                "[TRFILTER]", "\x03", &run),
            0);
  EXPECT_EQ(run.exit_code, session::kSessionInterrupted) << run.out;
  EXPECT_NE(run.out.find("Cleaning: C:\\CORVANE\\TRNEW\\NEWMESS.TXT"), std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("Ctrl-C: the cycle stopped between two tools"), std::string::npos);
  EXPECT_EQ(run.out.find("[TRINDEX]"), std::string::npos) << run.out;
  EXPECT_TRUE(ScratchWorld::exists(home.home_host("TRNEW/NEWMESS.QVF")));
}

}  // namespace
