/*
 * Builds a home for the programs under test on a scratch drive C and runs tarvo against it. The
 * constructor calls install(); a test can then put scripts in place of single tools and bring the
 * built ones back. Runs of tarvo take their variables from environment(), which points them at the
 * scratch folders unless the test says otherwise. ProcessHome serves code in the test's own
 * process instead, by changing TRDIR for as long as it lives.
 */
#include "testkit/test_home.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "platform/process.h"

namespace fs = std::filesystem;

namespace testkit {

namespace {

// Every installed home holds these folders.
constexpr const char* kHomeFolders[] = {"TRNEW", "TROLD", "TRSUPP", "TRTOOLS"};

// Returns the built program of a tool file ("TRINDEX.EXE"), or "" for another name.
std::string built_program(const std::string& tool_file) {
  for (const auto& [tool, program] : kCycleTools) {
    if (tool == tool_file) return bin(program);
  }
  return "";
}

// Returns true when an entry of `env` sets the variable `name`.
bool names(const std::vector<std::string>& env, const std::string& name) {
  // The = in the prefix keeps TRDIR from matching an entry such as TRDIRS=x.
  const std::string prefix = name + "=";
  return std::any_of(env.begin(), env.end(),
                     [&](const std::string& e) { return e.rfind(prefix, 0) == 0; });
}

}  // namespace

std::string source_file(const std::string& relative) {
  return std::string(CORVANE_SOURCE_DIR_TEXT) + "/" + relative;
}

TestHome::TestHome(Tools tools) : tools_(tools) { install(); }

std::string TestHome::host(const std::string& relative) const { return world_.host('C', relative); }

std::string TestHome::home_host(const std::string& relative) const {
  return relative.empty() ? host("CORVANE") : host("CORVANE/" + relative);
}

void TestHome::write(const std::string& relative, const std::string& bytes) const {
  ScratchWorld::write(host(relative), bytes);
}

std::string TestHome::read(const std::string& relative) const {
  return ScratchWorld::read(host(relative));
}

bool TestHome::exists(const std::string& relative) const {
  return ScratchWorld::exists(host(relative));
}

// Can be called again to start afresh: the old home goes first, with whatever a test left in it.
// With kNone it returns before the removal, so nothing there is touched.
void TestHome::install() {
  if (tools_ == Tools::kNone) return;
  fs::remove_all(home_host());
  for (const char* dir : kHomeFolders) ScratchWorld::make_dirs(home_host(dir));
  for (const auto& [tool, program] : kCycleTools) {
    if (tools_ == Tools::kBuilt) {
      install_program(bin(program), tool);
    } else {
      install_script(tool, "exit 0\n");
    }
  }
}

void TestHome::install_filter_lists() const {
  ScratchWorld::write(home_host("TRTOOLS/TRFILTER.TRD"), kFilterMap);
  for (const char* list : {"VEQ.DEL", "KEEPLIST.FIL"}) {
    ScratchWorld::write(home_host(std::string("TRSUPP/") + list),
                        ScratchWorld::read(source_file(std::string("dist/") + list)));
  }
}

void TestHome::install_program(const std::string& host_program,
                               const std::string& tool_file) const {
  const std::string path = home_host("TRTOOLS/" + tool_file);
  // copy_file without options fails when the target exists, so the earlier program or script has
  // to go first.
  fs::remove(path);
  fs::copy_file(host_program, path);
}

void TestHome::install_script(const std::string& tool_file, const std::string& body) const {
  const std::string path = home_host("TRTOOLS/" + tool_file);
  fs::remove(path);
  ScratchWorld::write(path, "#!/bin/sh\n" + body);
  // The script needs its execute bit to be started as a program, so the mode becomes 0700 whatever
  // the file was made with.
  fs::permissions(path, fs::perms::owner_all, fs::perm_options::replace);
}

// The body can start the built tool through "$REAL" and act before or after it. The path stands in
// single quotes, so it must not hold one itself.
void TestHome::wrap_tool(const std::string& tool_file, const std::string& body) const {
  install_script(tool_file, "REAL='" + built_program(tool_file) + "'\n" + body);
}

void TestHome::restore_tool(const std::string& tool_file) const {
  const std::string program = built_program(tool_file);
  if (!program.empty()) install_program(program, tool_file);
}

std::vector<std::string> TestHome::listing(const std::string& relative) const {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(home_host(relative))) {
    names.push_back(entry.path().filename().string());
  }
  // directory_iterator promises no order, so the names are sorted to let a test compare them with
  // a fixed list.
  std::sort(names.begin(), names.end());
  return names;
}

FileTree TestHome::home_tree() const {
  FileTree tree = snapshot_files(home_host());
  tree.erase("TRLOCK.LCK");
  return tree;
}

std::vector<std::string> TestHome::environment(std::vector<std::string> extra) const {
  const std::vector<std::pair<std::string, std::string>> own = {
      {"TRDIR", kHomeDos},
      {"TRDRIVES", world_.drives()},
      {"HOME", host("user")},
      {"XDG_CONFIG_HOME", host("user/config")},
  };
  // The caller's entries win: with TRDIR=x in extra, the home's own TRDIR is not added, so the
  // name does not come twice.
  std::vector<std::string> env = extra;
  for (const auto& [name, value] : own) {
    if (!names(extra, name)) env.push_back(name + "=" + value);
  }
  return env;
}

platform::HostRun TestHome::tarvo(const std::vector<std::string>& args,
                                  std::vector<std::string> env) const {
  std::vector<std::string> argv = {"tarvo"};
  argv.insert(argv.end(), args.begin(), args.end());
  return run(bin("tarvo"), argv, environment(std::move(env)));
}

platform::HostRun TestHome::reader(const std::vector<std::string>& args,
                                   std::vector<std::string> env) const {
  std::vector<std::string> argv = {"-r"};
  argv.insert(argv.end(), args.begin(), args.end());
  return tarvo(argv, std::move(env));
}

// On a failure ASSERT_EQ leaves only this method. The calling test goes on unless it checks for a
// fatal failure.
void TestHome::file(const std::vector<std::string>& captures) const {
  platform::HostRun run = tarvo(captures);
  ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
}

// The old value is copied, since a later change of the environment may spoil what getenv()
// returned. had_ tells a variable that was not set from one set to an empty value.
ProcessHome::ProcessHome(const std::string& home) {
  if (const char* old = std::getenv("TRDIR")) {
    had_ = true;
    saved_ = old;
  }
  platform::set_env("TRDIR", home.c_str());
}

ProcessHome::~ProcessHome() { platform::set_env("TRDIR", had_ ? saved_.c_str() : nullptr); }

}  // namespace testkit
