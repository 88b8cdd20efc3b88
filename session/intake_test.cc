/*
 * Checks how captures named on a command line are parsed, refused, copied and hashed. The refusal
 * test drives the whole path through run_captured and compares folder listings, while the others
 * call the session functions directly, mostly on scratch files. Copying and hashing belong
 * together: a capture's size and hash are those of its copy with repaired line ends, so the same
 * pair comes from measuring without a target, from copying, and from reading a stored copy back.
 */
#include "session/intake.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "session/captured_run.h"
#include "testkit/test_home.h"
#include "testkit/testkit.h"

namespace {

using session::CaptureKind;
using session::run_captured;
using testkit::TestHome;

const std::string kMessages =
    "VEQ Ok:\r\n==========================\r\n"
    "corvane/general #1, from alice, 5 chars, Mon Dec 21 2026\r\n"
    "--------------------------\r\nhello\r\n";
const std::string kMail =
    "From: bob@veq.example\r\nMessage-Id: <a.1@veq>\r\nSubject: x\r\n\r\nhi\r\n";

// Captures come out in the order given, and each keeps whether an option named its kind or it is
// left to recognition. After "--" even "-n" is a path, and so is "-". An unknown option and an
// option with no path after it both give -1 and an error text.
TEST(IntakeTest, CommandLine) {
  struct Case {
    std::vector<std::string> args;
    int result;
    std::vector<std::pair<std::string, int>> captures;  // path, kind (-1: to recognise)
  };
  // The kinds 0, 1 and 2 are the enum values behind -n, -m and -s, so reordering CaptureKind
  // breaks this table.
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
    // Stops the test on a wrong count, because the loop below indexes both lists with the same i.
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

// Each refused run must give its exit code and its reason and leave TRNEW as it was. The set-up
// provides two of the reasons: a mail capture that already waits, and a record that has the bytes
// of mess.txt as filed.
TEST(IntakeTest, RefusalsComeBeforeAnythingIsTouched) {
  TestHome home(TestHome::Tools::kScripts);
  testkit::ProcessHome trdir;
  testkit::ScratchWorld::write(home.host("mess.txt"), kMessages);
  testkit::ScratchWorld::write(home.host("mess2.txt"), kMessages);
  testkit::ScratchWorld::write(home.host("mail.txt"), kMail);
  testkit::ScratchWorld::write(home.home_host("TRNEW/NEWMAIL.TXT"), kMail);
  // Every tool would leave a trace if it ran.
  for (const char* tool : {"TRFILTER", "TRINDEX", "TRUPDATE", "TRMAIL", "TRCLEAN"}) {
    home.install_script(
        std::string(tool) + ".EXE",
        std::string("echo ran > ") + home.home_host(std::string("TRNEW/") + tool + ".RAN") + "\n");
  }
  // Taken after the set-up, so NEWMAIL.TXT is part of it. A copied capture or a tool's .RAN file
  // would make a later listing differ.
  const std::vector<std::string> waiting = home.listing("TRNEW");
  // Records the capture of an evening three days ago in the record of what was filed.
  session::CaptureCopy filed;
  // With a null target nothing is written, yet size and hash come out as for a stored copy, which
  // is what the log line below needs.
  ASSERT_EQ(session::copy_capture(home.host("mess.txt").c_str(), nullptr, false, &filed), 0);
  char hash[17];
  std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(filed.hash));
  testkit::ScratchWorld::write(home.home_host("FILED.LOG"), "2026-12-31\tNEWMESS.TXT\t" +
                                                                std::to_string(filed.size) + "\t" +
                                                                hash + "\t/home/me/evening.cap\n");

  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string said;
  };
  // The bytes of mess.txt are on record as filed in all these cases, so its cases also pin which
  // reason has to be reported: a doubled kind, a mismatched kind or waiting mail must be named
  // even then.
  const Case cases[] = {
      {"kind given twice",
       {"-n", home.host("mess.txt"), "-n", home.host("mess2.txt")},
       "Two captures of conference messages"},
      {"a named kind and a recognised one",
       {home.host("mess.txt"), "-n", home.host("mess2.txt")},
       "Two captures of conference messages"},
      {"-n on mail",
       {"-n", home.host("mail.txt")},
       home.host("mail.txt") +
           " was given as conference messages (-n), but it looks like mail. Give it with the "
           "right option, or alone to have its kind recognised."},
      {"-m on messages",
       {"-m", home.host("mess.txt")},
       " was given as mail (-m), but it looks like conference messages."},
      {"-s on messages",
       {"-s", home.host("mess.txt")},
       " was given as a session log (-s), but it looks like conference messages."},
      {"-s on mail", {"-s", home.host("mail.txt")}, "(-s), but it looks like mail."},
      {"filed already",
       {home.host("mess.txt")},
       home.host("mess.txt") +
           " holds the same bytes as the capture of conference messages filed on 2026-12-31 "
           "(/home/me/evening.cap): it is not filed again."},
      {"file missing", {"-s", home.host("none.txt")}, "Cannot read " + home.host("none.txt")},
      {"a directory", {home.host("")}, home.host("") + " is a directory, not a capture"},
      {"mail already waits",
       {home.host("mess.txt"), home.host("mail.txt")},
       "A capture of mail already waits in C:\\CORVANE\\TRNEW\\NEWMAIL.TXT"},
  };
  for (const Case& c : cases) {
    session::SessionRun run = run_captured(c.args);
    EXPECT_EQ(run.exit_code, session::kSessionRefused) << c.name;
    EXPECT_NE(run.err.find(c.said), std::string::npos) << c.name << ": " << run.err;
    EXPECT_EQ(home.listing("TRNEW"), waiting) << c.name;
  }

  if (testkit::system_config_present()) return;  // it would give the home
  // Comes last, because the runs above need the home that TRDIR names.
  platform::set_env("TRDIR", nullptr);
  session::SessionRun run = run_captured({home.host("mess.txt")});
  EXPECT_EQ(run.exit_code, session::kSessionNoHome);
  EXPECT_NE(run.err.find("TRDIR is not set"), std::string::npos);
  EXPECT_EQ(home.listing("TRNEW"), waiting);
}

// The cases share one source and one target name, so a copy must also replace what the case before
// left there: the 1 MB results are followed by much shorter ones.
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
  // A lone LF comes first in the second block, and a Ctrl-Z last in the first.
  const std::string full_block((1 << 20) - 1, 'a');
  // (1 << 20) - 1 is 1048575 letters, so the byte after them is the last of the first block. In
  // across_blocks that byte is the CR, and its LF opens the second block; a copy that forgot the
  // CR between blocks would write CR CR LF.
  const Case cases[] = {
      {"CR LF stays", "a\r\nb\r\n", false, "a\r\nb\r\n"},
      {"LF gets its CR", "a\nb\n\nc\n", false, "a\r\nb\r\n\r\nc\r\n"},
      {"a last line gets its line end", "a\r\nb", false, "a\r\nb\r\n"},
      {"a last CR gets its LF", "a\r\nb\r", false, "a\r\nb\r\n"},
      {"lone CR stays", "a\rb\n", false, "a\rb\r\n"},
      {"CR LF across blocks", across_blocks, false, std::string((1 << 20) - 1, 'a') + "\r\nb\r\n"},
      {"LF first in a block", full_block + "a\nb\n", false, full_block + "a\r\nb\r\n"},
      {"mark last in a block", full_block + "\x1a\nb", false, full_block + "^Z\r\nb\r\n"},
      {"mail loses leading empty lines", "\r\n\n\r\nFrom: x\n\nbody\n", true,
       "From: x\r\n\r\nbody\r\n"},
      {"other captures keep them", "\r\n\nSession\n", false, "\r\n\r\nSession\r\n"},
      {"empty file", "", true, ""},
      // The tools read text up to an end-of-file mark, so none may stay.
      {"end-of-file marks spelled out", "a\x1a b\r\n\x1a\n\x1a\x1a", false,
       "a^Z b\r\n^Z\r\n^Z^Z\r\n"},
  };
  for (const Case& c : cases) {
    testkit::ScratchWorld::write(source, c.in);
    session::CaptureCopy copy;
    ASSERT_EQ(session::copy_capture(source.c_str(), "C:\\TARGET.TXT", c.mail, &copy), 0) << c.name;
    const std::string target = testkit::ScratchWorld::read(world.host('C', "TARGET.TXT"));
    EXPECT_TRUE(testkit::same_bytes(c.out, target)) << c.name;
    // The size counts bytes written, not bytes read. The last case goes from 10 to 17: four marks
    // add 4, a missing CR adds 1, and the missing last line end adds 2.
    EXPECT_EQ(copy.size, static_cast<std::int64_t>(c.out.size())) << c.name;
    EXPECT_EQ(copy.end_marks, static_cast<long>(std::count(c.in.begin(), c.in.end(), '\x1a')))
        << c.name;
    // The copy is the same whether it is measured without a target or read back from one.
    session::CaptureCopy measured;
    ASSERT_EQ(session::copy_capture(source.c_str(), nullptr, c.mail, &measured), 0) << c.name;
    session::CaptureCopy stored;
    ASSERT_EQ(session::measure_file("C:\\TARGET.TXT", &stored), 0) << c.name;
    EXPECT_EQ(measured.hash, copy.hash) << c.name;
    EXPECT_EQ(stored.hash, copy.hash) << c.name;
    EXPECT_EQ(stored.size, copy.size) << c.name;
  }
  // A source that cannot be read must fail before the target is left behind as an empty file.
  EXPECT_EQ(session::copy_capture(world.host('C', "NONE").c_str(), "C:\\T2.TXT", false), -1);
  EXPECT_FALSE(testkit::ScratchWorld::exists(world.host('C', "T2.TXT")));
}

// Callers cut their input differently, as message_id_key does with its three parts, so the value
// may depend only on the bytes and their order.
TEST(IntakeTest, HashIsTheSameHoweverTheBytesAreCut) {
  std::string bytes;
  for (int i = 0; i < 1000; ++i) bytes += static_cast<char>(i * 7 + i / 13);
  session::ByteHash whole;
  whole.add(bytes.data(), bytes.size());
  // Cuts of 3 and 999 leave a last piece of 1 byte, 13 leaves 12, and 8 divides the 1000 bytes
  // evenly.
  for (std::size_t cut :
       {std::size_t{1}, std::size_t{3}, std::size_t{8}, std::size_t{13}, std::size_t{999}}) {
    session::ByteHash parts;
    for (std::size_t at = 0; at < bytes.size(); at += cut)
      parts.add(bytes.data() + at, std::min(cut, bytes.size() - at));
    EXPECT_EQ(parts.value(), whole.value()) << cut;
  }
  // One byte more, one byte changed, or a byte moved gives another hash.
  std::string changed = bytes;
  // This byte was 210 before (3500 + 38, modulo 256), so writing 'x', which is 120, really changes
  // it.
  changed[500] = 'x';
  for (const std::string& other : {bytes + '\0', bytes.substr(1) + bytes[0], changed}) {
    session::ByteHash h;
    h.add(other.data(), other.size());
    EXPECT_NE(h.value(), whole.value());
  }
}

// A waiting file needs a copy when an LF lacks its CR, when the last line has no line end, or when
// it holds an end-of-file mark. An empty file and a missing one need none.
TEST(IntakeTest, WaitingCapturesThatTheToolsCannotReadWholeAreFound) {
  testkit::ScratchWorld world("C");
  const struct {
    const char* bytes;
    bool needs_copy;
  } cases[] = {
      {"a\r\nb\r\n", false}, {"", false},         {"a\r\nb", true},
      {"a\nb\r\n", true},    {"a\r\n\x1a", true}, {"\n", true},
  };
  for (const auto& c : cases) {
    testkit::ScratchWorld::write(world.host('C', "NEWMESS.TXT"), c.bytes);
    EXPECT_EQ(session::capture_needs_copy("C:\\NEWMESS.TXT"), c.needs_copy) << c.bytes;
  }
  EXPECT_FALSE(session::capture_needs_copy("C:\\NONE.TXT"));
  EXPECT_EQ(session::intake_work_name("C:\\CORVANE\\TRNEW\\NEWMESS.TXT"),
            "C:\\CORVANE\\TRNEW\\NEWMESS.QVI");
}

}  // namespace
