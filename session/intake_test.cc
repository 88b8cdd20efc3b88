#include "session/intake.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "session/test_home.h"
#include "testkit/testkit.h"

namespace {

using session::CaptureKind;
using session_test::run_captured;
using session_test::TestHome;

const std::string kMessages =
    "VEQ Ok:\r\n==========================\r\n"
    "corvane/general #1, from alice, 5 chars, Mon Dec 21 2026\r\n"
    "--------------------------\r\nhello\r\n";
const std::string kMail = "From: bob@veq.example\r\nMessage-Id: <a.1@veq>\r\nSubject: x\r\n\r\nhi\r\n";

TEST(IntakeTest, CommandLine) {
  struct Case {
    std::vector<std::string> args;
    int result;
    std::vector<std::pair<std::string, int>> captures;  // path, kind (-1: to recognise)
  };
  const Case cases[] = {
      {{}, 0, {}},
      {{"a.txt", "-m", "b.txt", "-n", "c", "-s", "d"},
       0,
       {{"a.txt", -1}, {"b.txt", 1}, {"c", 0}, {"d", 2}}},
      {{"--", "-n", "-"}, 0, {{"-n", -1}, {"-", -1}}},
      {{"-x", "a"}, -1, {}},
      {{"a", "-m"}, -1, {}},
  };
  for (const Case& c : cases) {
    session::SessionRequest request;
    std::string error;
    ASSERT_EQ(session::parse_session_args(c.args, &request, &error), c.result) << c.args.size();
    if (c.result != 0) {
      EXPECT_FALSE(error.empty());
      continue;
    }
    ASSERT_EQ(request.captures.size(), c.captures.size());
    for (std::size_t i = 0; i < c.captures.size(); ++i) {
      EXPECT_EQ(request.captures[i].host_path, c.captures[i].first);
      EXPECT_EQ(request.captures[i].kind_given, c.captures[i].second >= 0);
      if (c.captures[i].second >= 0) {
        EXPECT_EQ(static_cast<int>(request.captures[i].kind), c.captures[i].second);
      }
    }
  }
}

TEST(IntakeTest, RefusalsComeBeforeAnythingIsTouched) {
  TestHome home;
  testkit::ScratchWorld::write(home.outside("mess.txt"), kMessages);
  testkit::ScratchWorld::write(home.outside("mess2.txt"), kMessages);
  testkit::ScratchWorld::write(home.outside("mail.txt"), kMail);
  testkit::ScratchWorld::write(home.host("TRNEW/NEWMAIL.TXT"), kMail);
  // Every tool would leave a trace if it ran.
  for (const char* tool : {"TRFILTER", "TRINDEX", "TRUPDATE", "TRMAIL", "TRCLEAN"}) {
    home.install_script(std::string(tool) + ".EXE", std::string("echo ran > ") +
                                                        home.host(std::string("TRNEW/") + tool + ".RAN") + "\n");
  }
  const std::vector<std::string> waiting = home.listing("TRNEW");

  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string said;
  };
  const Case cases[] = {
      {"kind given twice", {"-n", home.outside("mess.txt"), "-n", home.outside("mess2.txt")},
       "Two captures of conference messages"},
      {"a named kind and a recognised one", {home.outside("mess.txt"), "-n", home.outside("mail.txt")},
       "Two captures of conference messages"},
      {"file missing", {"-s", home.outside("none.txt")}, "Cannot read " + home.outside("none.txt")},
      {"a directory", {home.outside("")}, "Cannot read "},
      {"mail already waits", {home.outside("mess.txt"), home.outside("mail.txt")},
       "A capture of mail already waits in C:\\CORVANE\\TRNEW\\NEWMAIL.TXT"},
  };
  for (const Case& c : cases) {
    session_test::SessionRun run = run_captured(c.args);
    EXPECT_EQ(run.exit_code, session::kSessionRefused) << c.name;
    EXPECT_NE(run.err.find(c.said), std::string::npos) << c.name << ": " << run.err;
    EXPECT_EQ(home.listing("TRNEW"), waiting) << c.name;
  }

  dos::set_env("TRDIR", nullptr);
  session_test::SessionRun run = run_captured({home.outside("mess.txt")});
  EXPECT_EQ(run.exit_code, session::kSessionNoHome);
  EXPECT_NE(run.err.find("TRDIR is not set"), std::string::npos);
  EXPECT_EQ(home.listing("TRNEW"), waiting);
}

TEST(IntakeTest, CopyEndsEveryLineWithCrLf) {
  testkit::ScratchWorld world("C");
  const std::string source = world.host('C', "SOURCE.TXT");
  struct Case {
    const char* name;
    std::string in;
    bool mail;
    std::string out;
  };
  // A CR LF split by the copy's 1 MB block keeps its single CR.
  std::string across_blocks = std::string((1 << 20) - 1, 'a') + "\r\nb\n";
  const Case cases[] = {
      {"CR LF stays", "a\r\nb\r\n", false, "a\r\nb\r\n"},
      {"LF gets its CR", "a\nb\n\nc", false, "a\r\nb\r\n\r\nc"},
      {"lone CR stays", "a\rb\n", false, "a\rb\r\n"},
      {"CR LF across blocks", across_blocks, false, std::string((1 << 20) - 1, 'a') + "\r\nb\r\n"},
      {"mail loses leading empty lines", "\r\n\n\r\nFrom: x\n\nbody\n", true,
       "From: x\r\n\r\nbody\r\n"},
      {"other captures keep them", "\r\n\nSession\n", false, "\r\n\r\nSession\r\n"},
      {"empty file", "", true, ""},
  };
  for (const Case& c : cases) {
    testkit::ScratchWorld::write(source, c.in);
    ASSERT_EQ(session::copy_capture(source.c_str(), "C:\\TARGET.TXT", c.mail), 0) << c.name;
    EXPECT_TRUE(testkit::same_bytes(c.out, testkit::ScratchWorld::read(world.host('C', "TARGET.TXT"))))
        << c.name;
  }
  EXPECT_EQ(session::copy_capture(world.host('C', "NONE").c_str(), "C:\\T2.TXT", false), -1);
  EXPECT_FALSE(testkit::ScratchWorld::exists(world.host('C', "T2.TXT")));
}

}  // namespace
