#include <gtest/gtest.h>

#include <string>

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
  EXPECT_TRUE(
      testkit::same_bytes(testkit::crlf("; Corvane settings, written by SETUPTR\nVEQ_NAME=jdoe\n"),
                          ScratchWorld::read(w.host('C', "CORVANE/TRSUPP/SETUPTR.CFG"))));
}

TEST(SetuptrTest, AnEmptyNameIsStoredEmpty) {
  ScratchWorld w("C");
  ScratchWorld::make_dirs(w.host('C', "CORVANE/TRSUPP"));
  auto r = testkit::run(testkit::bin("setuptr"), {"SETUPTR", "VEQ_NAME:"}, {"TRDIR=C:\\CORVANE"});
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_NE(ScratchWorld::read(w.host('C', "CORVANE/TRSUPP/SETUPTR.CFG")).find("VEQ_NAME=\r\n"),
            std::string::npos);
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
