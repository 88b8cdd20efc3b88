#include <gtest/gtest.h>

#include <string>

#include "platform/console.h"
#include "platform/host_process.h"
#include "setuptr/setup_form.h"
#include "setuptr/setup_settings.h"
#include "testkit/testkit.h"

namespace {

using testkit::ScratchWorld;

TEST(SetuptrTest, StoresTheNameInItsSettingsFile) {
  ScratchWorld w("C");
  ScratchWorld::make_dirs(w.host('C', "CORVANE/TRSUPP"));
  auto r = testkit::run(testkit::bin("setuptr"), {"C:\\CORVANE\\TRTOOLS\\SETUPTR", "VEQ_NAME:jdoe"},
                        {"TRDIR=C:\\CORVANE", "PATH=C:\\CORVANE\\TRTOOLS"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "SETUPTR: stored VEQ_NAME=jdoe in C:\\CORVANE\\TRSUPP\\SETUPTR.CFG\n");
  EXPECT_TRUE(testkit::same_bytes(testkit::crlf("; Corvane settings, written by SETUPTR\n"
                                                "VEQ_NAME=jdoe\nPHONE=\nLINE=TYMNET\n"),
                                  ScratchWorld::read(w.host('C', "CORVANE/TRSUPP/SETUPTR.CFG"))));

  // From a pipe again, with the number and line that the logon script
  // tells: the other settings are kept, the name given wins.
  ScratchWorld::write(w.host('C', "CORVANE/TRSUPP/LOGON.TSC"),
                      testkit::crlf("; LINEDIAL.TSC\nDIAL 555-0100\nWAIT \"Name:\" 60\n"));
  ScratchWorld::write(w.host('C', "CORVANE/TRSUPP/SETUPTR.CFG"),
                      testkit::crlf("; kept\nVEQ_NAME=old\nOTHER=x\nLINE=DIRECT\n"));
  r = testkit::run(testkit::bin("setuptr"), {"SETUPTR", "VEQ_NAME:ann"}, {"TRDIR=C:\\CORVANE"},
                   "q\n\x1b\n");
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_TRUE(testkit::same_bytes(testkit::crlf("; Corvane settings, written by SETUPTR\n"
                                                "VEQ_NAME=ann\nPHONE=555-0100\nLINE=DIRECT\n"),
                                  ScratchWorld::read(w.host('C', "CORVANE/TRSUPP/SETUPTR.CFG"))));
}

// The form over a real terminal: the keys a user types, the pages shown,
// and the file stored only when the user says Y.
TEST(SetuptrTest, TheFormOverATerminalTakesArrowKeysAndSavesOnY) {
  ScratchWorld w("C");
  ScratchWorld::make_dirs(w.host('C', "CORVANE/TRSUPP"));
  ScratchWorld::write(w.host('C', "CORVANE/TRSUPP/LOGON.TSC"),
                      testkit::crlf("DIAL 555-1234\nWAIT \"please log in:\" 30\n"));
  const std::string cfg = w.host('C', "CORVANE/TRSUPP/SETUPTR.CFG");
  const std::vector<std::string> env = {"TRDIR=C:\\CORVANE", "TRDRIVES=" + w.drives(),
                                        "TERM=vt100"};
  const std::vector<std::string> args = {"SETUPTR", "VEQ_NAME:jdoe"};
  // Name: three characters back and "ohn"; Down to the number, typed anew,
  // Enter to the line; Up and Down again, Right to a direct line; Escape,
  // a key that answers nothing, then Y.
  const std::string keys = std::string("\x7f\x7f\x7fohn") + "\x1b[B" + std::string(8, '\x7f') +
                           "555-9876\r" + "\x1b[A\x1b[B" + "\x1b[C" + "\x1b" + "xy";
  dos::HostRun run;
  ASSERT_EQ(dos::run_in_terminal(testkit::bin("setuptr"), args, env, "Page 1 of 3", keys, &run), 0);
  EXPECT_EQ(run.exit_code, 0) << run.out;
  EXPECT_NE(run.out.find("Your VEQ name: jdoe_"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("Telephone number: 555-1234_"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("Line to VEQ: [Tymnet]  Direct line"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("Page 3 of 3"), std::string::npos);
  EXPECT_NE(run.out.find("Save your changes? Y)es or N)o Y"), std::string::npos) << run.out;
  EXPECT_TRUE(testkit::same_bytes(testkit::crlf("; Corvane settings, written by SETUPTR\n"
                                                "VEQ_NAME=john\nPHONE=555-9876\nLINE=DIRECT\n"),
                                  ScratchWorld::read(cfg)));

  // N leaves the file as it was.
  ASSERT_EQ(dos::run_in_terminal(testkit::bin("setuptr"), args, env, "Page 1 of 3",
                                 "zzz\x1b[B\x1b[B\x1b[D\x1bn", &run),
            0);
  EXPECT_EQ(run.exit_code, 0) << run.out;
  EXPECT_NE(run.out.find("SETUPTR: nothing changed in C:\\CORVANE\\TRSUPP\\SETUPTR.CFG"),
            std::string::npos)
      << run.out;
  EXPECT_NE(ScratchWorld::read(cfg).find("VEQ_NAME=john\r\n"), std::string::npos);
}

TEST(SetupFormTest, PagesWrapAndEachKeyEditsOnlyItsPage) {
  setuptr::Settings start;
  start.veq_name = "ann";
  setuptr::SetupForm form(start);
  EXPECT_TRUE(form.take(dos::kKeyUp));  // up from the first page: the last
  EXPECT_EQ(form.page(), 2);
  EXPECT_TRUE(form.take('x'));  // no string on the line's page
  EXPECT_TRUE(form.take(dos::kKeyLeft));
  EXPECT_EQ(form.settings().line, setuptr::Line::direct);
  EXPECT_TRUE(form.take(dos::kKeyDown));  // down from the last: the first
  EXPECT_EQ(form.page(), 0);
  EXPECT_TRUE(form.take('\t'));  // control bytes are not typed in
  for (int i = 0; i < 60; ++i) form.take('a');
  EXPECT_EQ(form.settings().veq_name.size(), setuptr::kFormStringMax);
  EXPECT_TRUE(form.take(dos::kKeyEnter));
  EXPECT_EQ(form.page(), 1);
  EXPECT_TRUE(form.take(dos::kKeyBackspace));  // nothing to take back
  EXPECT_EQ(form.settings().phone, "");
  EXPECT_FALSE(form.take(3));  // Ctrl-C leaves, as Escape does
  EXPECT_FALSE(form.take(dos::kKeyEnd));
  EXPECT_EQ(setuptr::save_answer('Y'), 1);
  EXPECT_EQ(setuptr::save_answer(dos::kKeyEscape), 0);
  EXPECT_EQ(setuptr::save_answer('x'), -1);
}

TEST(SetuptrTest, AnEmptyNameKeepsTheStoredOne) {
  ScratchWorld w("C");
  ScratchWorld::make_dirs(w.host('C', "CORVANE/TRSUPP"));
  const std::string file = w.host('C', "CORVANE/TRSUPP/SETUPTR.CFG");
  auto r = testkit::run(testkit::bin("setuptr"), {"SETUPTR", "VEQ_NAME:"}, {"TRDIR=C:\\CORVANE"});
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_NE(ScratchWorld::read(file).find("VEQ_NAME=\r\n"), std::string::npos);

  // A name stored earlier stays when none is given (INSTTR kept the logon
  // script and asked for no name).
  ScratchWorld::write(file, "VEQ_NAME=jdoe\r\nPHONE=555\r\nLINE=DIRECT\r\n");
  auto kept =
      testkit::run(testkit::bin("setuptr"), {"SETUPTR", "VEQ_NAME:"}, {"TRDIR=C:\\CORVANE"});
  EXPECT_EQ(kept.exit_code, 0) << kept.out;
  EXPECT_EQ(
      ScratchWorld::read(file),
      "; Corvane settings, written by SETUPTR\r\nVEQ_NAME=jdoe\r\nPHONE=555\r\nLINE=DIRECT\r\n");
  EXPECT_EQ(kept.out, "SETUPTR: stored VEQ_NAME=jdoe in C:\\CORVANE\\TRSUPP\\SETUPTR.CFG\n");
}

TEST(SetuptrTest, RefusesWhatItCannotDo) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::vector<std::string> env;
    int exit_code;
    const char* output_start;
  };
  const Case cases[] = {
      {"no name argument", {"JOE"}, {"TRDIR=C:\\CORVANE"}, setuptr::kExitNoName, "Usage: setuptr"},
      {"no TRDIR", {"VEQ_NAME:joe"}, {}, setuptr::kExitNoHome, "SETUPTR: TRDIR is not set"},
      {"no TRSUPP",
       {"VEQ_NAME:joe"},
       {"TRDIR=C:\\ELSEWHERE"},
       setuptr::kExitNotWritten,
       "SETUPTR: could not write C:\\ELSEWHERE\\TRSUPP\\SETUPTR.CFG"},
  };
  ScratchWorld w("C");
  for (const Case& c : cases) {
    // A system configuration file would give the home.
    if (c.env.empty() && testkit::system_config_present()) continue;
    std::vector<std::string> argv{"SETUPTR"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    auto r = testkit::run(testkit::bin("setuptr"), argv, c.env);
    EXPECT_EQ(r.exit_code, c.exit_code) << c.what;
    EXPECT_EQ(r.out.rfind(c.output_start, 0), 0u) << c.what << ": " << r.out;
  }
}

TEST(SetuptrTest, TakesTheFirstNameArgument) {
  const char* argv[] = {"setuptr", "x", "VEQ_NAME:ann", "VEQ_NAME:bob"};
  ASSERT_NE(setuptr::veq_name_argument(4, argv), nullptr);
  EXPECT_STREQ(setuptr::veq_name_argument(4, argv), "ann");
  EXPECT_EQ(setuptr::veq_name_argument(2, argv), nullptr);
}

}  // namespace
