// Every program answers -h, --help and --version, and refuses another "--"
// argument, before it touches anything; one-dash arguments keep their own
// meaning.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testkit/test_messages.h"
#include "testkit/testkit.h"

namespace reliability {
namespace {

using testkit::joined_line;
using testkit::message;

const char* const kPrograms[] = {"trfilter", "trindex", "trupdate", "trmail",
                                 "trclean",  "insttr",  "setuptr",  "tarvo"};

// The fixture holds a home with captures waiting and a filed topic, which a
// program that wrongly went to work would change.
class CommandLineTest : public ::testing::Test {
 protected:
  CommandLineTest() {
    auto put = [&](const std::string& path, const std::string& bytes) {
      testkit::ScratchWorld::write(world_.host('C', path), bytes);
    };
    put("CORVANE/TRNEW/NEWMESS.TXT", message("c/t", 1));
    put("CORVANE/TRNEW/NEWMESS.QVF", message("c/t", 1));
    put("CORVANE/TRNEW/SESSION.TXT", "logged on\r\n");
    put("CORVANE/C/T.TXT", message("c/t", 0));
    put("CORVANE/JOINED.TXT", joined_line("c/t", 'e', "C:\\CORVANE\\C\\T.TXT"));
    put("CORVANE/TRTOOLS/TRFILTER.TRD", "C:\\CORVANE\\TRNEW\\SESSION.TXT p C:\\X.FIL\r\n");
    for (const char* tool : {"TRFILTER", "TRINDEX", "TRUPDATE", "TRMAIL", "TRCLEAN"})
      put(std::string("CORVANE/TRTOOLS/") + tool + ".EXE", "#!/bin/false\n");
    testkit::ScratchWorld::make_dirs(world_.host('C', "CORVANE/TROLD"));
    testkit::ScratchWorld::make_dirs(world_.host('C', "CORVANE/TRSUPP"));
  }

  platform::HostRun run(const std::string& program, std::vector<std::string> args) {
    args.insert(args.begin(), "C:\\CORVANE\\TRTOOLS\\" + program);
    return testkit::run(testkit::bin(program), args,
                        {"TRDIR=C:\\CORVANE", "XDG_CONFIG_HOME=" + world_.root() + "/config",
                         "HOME=" + world_.root()},
                        "c\nc\nc\nc\nC\n\\\ny\nA\n");
  }

  testkit::ScratchWorld world_{"CA"};
};

TEST_F(CommandLineTest, HelpAndVersionOnStandardOutputRefusalsOnStandardErrorNothingTouched) {
  const testkit::FileTree before = testkit::snapshot_files(world_.root());
  for (const char* program : kPrograms) {
    SCOPED_TRACE(program);
    platform::HostRun short_help = run(program, {"-h"});
    EXPECT_EQ(short_help.exit_code, 0);
    EXPECT_EQ(short_help.out.rfind(std::string("Usage: ") + program, 0), 0u) << short_help.out;
    EXPECT_NE(short_help.out.find(std::string(program) + "(1)"), std::string::npos);
    EXPECT_EQ(short_help.err, "");

    platform::HostRun long_help = run(program, {"--help"});
    EXPECT_EQ(long_help.exit_code, 0);
    EXPECT_EQ(long_help.out, short_help.out);

    platform::HostRun version = run(program, {"--version"});
    EXPECT_EQ(version.exit_code, 0);
    EXPECT_EQ(version.out, std::string(program) + " (Corvane for Linux) " CORVANE_VERSION "\n");

    // The option counts anywhere on the line, and it answers before the work
    // the other arguments ask for.
    platform::HostRun late = run(program, {"-C:\\CORVANE\\TRNEW\\NEWMESS.QVF", "--help"});
    EXPECT_EQ(late.exit_code, 0);
    EXPECT_EQ(late.out, short_help.out);

    // TARVO refuses it as it refuses a capture; the others refuse it with
    // sysexits' usage code.
    platform::HostRun refused = run(program, {"--bogus"});
    EXPECT_EQ(refused.exit_code, std::string(program) == "tarvo" ? 1 : 64);
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err, std::string(program) + ": unknown option --bogus\n\n" + short_help.out);

    EXPECT_EQ(testkit::snapshot_files(world_.root()), before);
  }
}

TEST_F(CommandLineTest, TarvoAndItsReaderRefuseEveryWrongOptionInTheOneForm) {
  const testkit::FileTree before = testkit::snapshot_files(world_.root());
  const std::string usage = run("tarvo", {"-h"}).out;
  const std::string reader_usage = run("tarvo", {"-r", "-h"}).out;
  ASSERT_EQ(reader_usage.rfind("Usage: tarvo -r", 0), 0u) << reader_usage;
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const Case cases[] = {
      {{"-x"}, "tarvo: unknown option -x\n\n" + usage},
      {{"-x", "--", "a"}, "tarvo: unknown option -x\n\n" + usage},
      {{"-n"}, "tarvo: the option -n needs a FILE after it\n\n" + usage},
      {{"-r", "--bogus"}, "tarvo -r: unknown option --bogus\n\n" + reader_usage},
      {{"-r", "-x"}, "tarvo -r: unknown option -x\n\n" + reader_usage},
      {{"-r", "--list", "extra"}, "tarvo -r: wrong arguments to --list\n\n" + reader_usage},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args.back());
    platform::HostRun refused = run("tarvo", c.args);
    EXPECT_EQ(refused.exit_code, 1);
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err, c.err);
  }
  EXPECT_EQ(testkit::snapshot_files(world_.root()), before);
}

TEST_F(CommandLineTest, OneDashArgumentsKeepTheirMeaning) {
  // -H is a message file named H, not help (names are looked up without
  // regard to case).
  testkit::ScratchWorld::write(world_.host('C', "CORVANE/TRNEW/H"), message("c/t", 5));
  platform::HostRun indexed = run("trindex", {"-C:\\CORVANE\\TRNEW\\H"});
  EXPECT_EQ(indexed.exit_code, 0) << indexed.out;
  EXPECT_EQ(indexed.out.find("Usage"), std::string::npos) << indexed.out;
  EXPECT_TRUE(testkit::ScratchWorld::exists(world_.host('C', "CORVANE/TRNEW/H.QVX")));

  // INSTTR's first argument without '-' or '/' still shows the designed
  // usage, byte for byte.
  platform::HostRun usage = run("insttr", {"x"});
  EXPECT_EQ(usage.exit_code, 0);
  EXPECT_EQ(usage.out,
            "Usage: insttr [-c] [-d] [-m] [-a] [-l]\n\nc)opy files\ninstall d)irectories\n"
            "create filter and help m)ap files\nedit a)utoexe.bat\ncreate l)ogon.tsc\n\nFor "
            "example: insttr -c -l will copy new files and create a new LogOn.Tsc file\n\n");
  // An option that selects h, wherever it stands, answers before any question.
  const testkit::FileTree before = testkit::snapshot_files(world_.root());
  for (std::vector<std::string> args :
       {std::vector<std::string>{"-c", "/h"}, std::vector<std::string>{"-d", "xh-"}}) {
    platform::HostRun h = run("insttr", args);
    EXPECT_EQ(h.exit_code, 0);
    EXPECT_EQ(h.out.rfind("Usage: insttr ", 0), 0u) << h.out;
    EXPECT_NE(h.out.find("create filter and help m)ap files\n"), std::string::npos);
    EXPECT_EQ(h.out.find("INSTTR - Corvane Installation Program"), std::string::npos);
    EXPECT_EQ(h.out.find("s)cript"), std::string::npos);
  }
  EXPECT_EQ(testkit::snapshot_files(world_.root()), before);

  // After "--", TARVO takes --help as a FILE.
  platform::HostRun file = run("tarvo", {"--", "--help"});
  EXPECT_EQ(file.exit_code, 1);
  EXPECT_EQ(file.out.find("Usage"), std::string::npos);
  EXPECT_NE(file.err.find("Cannot read --help"), std::string::npos) << file.err;
}

}  // namespace
}  // namespace reliability
