// A home directory with the built kit in it and an evening's captures beside
// it, for tests that run whole cycles of TARVO and compare the home that
// each leaves with the home of one uninterrupted cycle.
#ifndef CORVANE_RELIABILITY_CYCLE_WORLD_H
#define CORVANE_RELIABILITY_CYCLE_WORLD_H

#include <filesystem>
#include <string>
#include <vector>

#include "reliability/tool_world.h"
#include "testkit/testkit.h"

namespace reliability {

using testkit::kCycleTools;
using testkit::kFilterMap;

// One mail message.
inline std::string mail_message(const std::string& sender, std::uint32_t number,
                                const std::string& body, std::uint32_t reply_to = 0) {
  std::string text = "From: " + sender + "@veq.example\r\nMessage-Id: <m." +
                     std::to_string(number) + "@veq.example>\r\n";
  if (reply_to != 0) text += "In-Reply-To: <m." + std::to_string(reply_to) + "@veq.example>\r\n";
  return text + "Subject: about " + std::to_string(number) + "\r\n\r\n" + body;
}

// Drive C of a scratch world: C:\CORVANE installed (folders, the built
// tools, the filter map and its lists) with an archive of earlier
// evenings, and the captures of this evening outside the home.
class CycleWorld {
 public:
  CycleWorld() : world_("C") {
    for (const auto& [tool, program] : kCycleTools)
      tools_.emplace_back(tool, testkit::bin(program));
    install();
  }

  // Host path below drive C.
  std::string host(const std::string& relative = "") const { return world_.host('C', relative); }
  std::string home_host() const { return host("CORVANE"); }
  const testkit::ScratchWorld& world() const { return world_; }

  // The home as it was before the evening: made again from nothing.
  void install() {
    std::filesystem::remove_all(home_host());
    for (const char* dir : {"TRNEW", "TROLD", "TRSUPP", "TRTOOLS"}) {
      testkit::ScratchWorld::make_dirs(host(std::string("CORVANE/") + dir));
    }
    for (const auto& [tool, program] : tools_) {
      std::filesystem::copy_file(program, host("CORVANE/TRTOOLS/" + tool));
    }
    for (const auto& [path, bytes] : home_files())
      testkit::ScratchWorld::write(host("CORVANE/" + path), bytes);
  }

  // Puts a shell script in a tool's place: its body runs with REAL set to
  // the built program, which it may exec with the tool's arguments.
  void wrap_tool(const std::string& tool, const std::string& body) {
    std::string program;
    for (const auto& [name, path] : tools_) {
      if (name == tool) program = path;
    }
    std::string path = host("CORVANE/TRTOOLS/" + tool);
    std::filesystem::remove(path);
    testkit::ScratchWorld::write(path, "#!/bin/sh\nREAL='" + program + "'\n" + body);
    std::filesystem::permissions(path, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace);
  }

  // The built program back in a tool's place.
  void restore_tool(const std::string& tool) {
    for (const auto& [name, program] : tools_) {
      if (name != tool) continue;
      std::string path = host("CORVANE/TRTOOLS/" + tool);
      std::filesystem::remove(path);
      std::filesystem::copy_file(program, path);
    }
  }

  // The captures of the evening (host paths), written outside the home.
  std::vector<std::string> write_captures() const {
    testkit::ScratchWorld::write(host("evening/messages.cap"), messages_capture());
    testkit::ScratchWorld::write(host("evening/mail.cap"), mail_capture());
    testkit::ScratchWorld::write(host("evening/session.cap"),
                                 "CONNECT 9600\r\nVEQ Ok: bye\r\nNO CARRIER\r\n");
    return {"-n", host("evening/messages.cap"), "-m", host("evening/mail.cap"),
            "-s", host("evening/session.cap")};
  }

  // TARVO over the home, with the world's drives and extra variables.
  dos::HostRun tarvo(const std::vector<std::string>& args,
                     std::vector<std::string> env = {}) const {
    std::vector<std::string> argv = {"tarvo"};
    argv.insert(argv.end(), args.begin(), args.end());
    env.push_back("TRDIR=C:\\CORVANE");
    env.push_back("XDG_CONFIG_HOME=" + host("config"));
    return testkit::run(testkit::bin("tarvo"), argv, env);
  }

  // Every file of the home but the lock file, which any run leaves.
  testkit::FileTree home_tree() const {
    testkit::FileTree tree = testkit::snapshot_files(home_host());
    tree.erase("TRLOCK.LCK");
    return tree;
  }

  // The archive of earlier evenings: two topics filed, one of them to be
  // rewritten whenever it is filed into.
  static std::vector<std::pair<std::string, std::string>> home_files() {
    return {
        {"TRTOOLS/TRFILTER.TRD", kFilterMap},
        {"TRSUPP/VEQ.DEL", "VEQ Ok:*\r\n--More--??\r\n"},
        {"TRSUPP/KEEPLIST.FIL", "CONNECT*\r\n"},
        {"JOINED.TXT", joined_line("boats/charts", 'e', "C:\\CORVANE\\BOATS\\CHARTS.TXT") +
                           joined_line("games/games", 'o', "C:\\CORVANE\\GAMES\\GAMES.TXT")},
        {"BOATS/CHARTS.TXT",
         message("boats/charts", 1, "old one\r\n") + message("boats/charts", 2, "old two\r\n")},
        {"GAMES/GAMES.TXT", message("games/games", 10, "old ten\r\n")},
        {"NEW_MESS.LOG",
         "boats/charts                    000001 N\r\n"
         "boats/charts                    000002 N\r\n"
         "games/games                     000010 N\r\n"},
        {"MISSING.TXT", "Join boats/charts\r\nFile 0\r\n"},
    };
  }

  // An evening's conference messages: a session notice with an underline
  // before them, numbers going on from the archive, a message out of order,
  // a gap, a repeat, a new topic whose name folds onto a joined one's, a
  // conference named like a folder of the kit, prompts the filter drops.
  static std::string messages_capture() {
    return "VEQ Ok: read new\r\nService notice\r\n==========\r\nThe service is up.\r\n" +
           message("boats/charts", 4, "four\r\n--More--\r\nstill four\r\n") +
           message("boats/charts", 3, "three\r\n") + message("games/games", 11, "eleven\r\n") +
           message("games/a/games", 1, "a first\r\n") +
           message("boats/charts", 6, "six, after a gap\r\n") +
           message("trnew/newmess", 5, "a conference\r\n") +
           message("games/games", 11, "eleven again\r\n") +
           message("boats/engines", 1, std::string(300, 'e') + "\r\n");
  }

  static std::string mail_capture() {
    return mail_message("bob", 101, "At noon?\r\n") + mail_message("carol", 102, "Yes.\r\n", 101) +
           mail_message(
               "dave", 103,
               "-------- Original Message --------\r\nFrom: eve@veq.example\r\nquoted\r\n");
  }

 private:
  testkit::ScratchWorld world_;
  std::vector<std::pair<std::string, std::string>> tools_;
};

}  // namespace reliability

#endif
