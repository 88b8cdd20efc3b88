// Test support: an installed home directory C:\CORVANE in a scratch world,
// with TRDIR set, and a session run with its output captured.
#ifndef CORVANE_SESSION_TEST_HOME_H
#define CORVANE_SESSION_TEST_HOME_H

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "session/session.h"
#include "testkit/testkit.h"

namespace session_test {

// The home directory with its four folders; each tool of the cycle in
// TRTOOLS, as the built program (real) or as a script that prints nothing.
class TestHome {
 public:
  explicit TestHome(bool real_tools = false) {
    for (const char* dir : {"TRNEW", "TROLD", "TRSUPP", "TRTOOLS"}) {
      testkit::ScratchWorld::make_dirs(host(dir));
    }
    for (const char* tool : {"trfilter", "trindex", "trupdate", "trmail", "trclean"}) {
      std::string name = tool;
      for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      if (real_tools) {
        install_program(testkit::bin(tool), name + ".EXE");
      } else {
        install_script(name + ".EXE", "exit 0\n");
      }
    }
    dos::set_env("TRDIR", "C:\\CORVANE");
  }
  ~TestHome() { dos::set_env("TRDIR", nullptr); }

  // Host path below C:\CORVANE.
  std::string host(const std::string& relative) const {
    return world_.host('C', "CORVANE/" + relative);
  }
  // Host path of a file outside the home directory, for captures to bring in.
  std::string outside(const std::string& name) const { return world_.host('C', name); }

  void install_program(const std::string& host_program, const std::string& tool_file) {
    namespace fs = std::filesystem;
    fs::copy_file(host_program, host("TRTOOLS/" + tool_file), fs::copy_options::overwrite_existing);
  }
  // A tool that is a shell script.
  void install_script(const std::string& tool_file, const std::string& body) {
    namespace fs = std::filesystem;
    std::string path = host("TRTOOLS/" + tool_file);
    testkit::ScratchWorld::write(path, "#!/bin/sh\n" + body);
    fs::permissions(path, fs::perms::owner_all, fs::perm_options::replace);
  }

  // File names in a folder below the home directory, sorted.
  std::vector<std::string> listing(const std::string& relative) const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(host(relative))) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  testkit::ScratchWorld world_{"C"};
};

struct SessionRun {
  int exit_code = -1;
  std::string out;
  std::string err;
};

// Runs a session in this process, capturing what it prints.
inline SessionRun run_captured(const std::vector<std::string>& args) {
  SessionRun run;
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  run.exit_code = session::run_session(args);
  std::fflush(stdout);
  std::fflush(stderr);
  run.out = testing::internal::GetCapturedStdout();
  run.err = testing::internal::GetCapturedStderr();
  return run;
}

}  // namespace session_test

#endif
