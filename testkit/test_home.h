// The one test home: drive C of a scratch world with the home C:\CORVANE
// in it, its folders and tools as a test asks for them, and TARVO run over
// it. Every suite that needs a home builds on this one; what only one suite
// needs stays beside that suite, over this.
#ifndef CORVANE_TESTKIT_TEST_HOME_H
#define CORVANE_TESTKIT_TEST_HOME_H

#include <string>
#include <utility>
#include <vector>

#include "platform/host_process.h"
#include "testkit/testkit.h"

namespace testkit {

// TRDIR names the home by this DOS path.
inline const std::string kHomeDos = "C:\\CORVANE";

// Returns the host path of a file of the source tree ("samples/newmess.txt").
std::string source_file(const std::string& relative);

// A scratch world of drive C with the home C:\CORVANE. Host paths are
// named below drive C by host() and below the home by home_host().
class TestHome {
 public:
  // What stands in TRTOOLS: nothing (and then the home folder is not made
  // at all), a shell script for each tool that prints nothing and exits 0,
  // or the built programs.
  enum class Tools { kNone, kScripts, kBuilt };

  explicit TestHome(Tools tools = Tools::kBuilt);
  TestHome(const TestHome&) = delete;
  TestHome& operator=(const TestHome&) = delete;

  // Returns the host path below drive C ("CORVANE/TRNEW", "evening/mail.cap").
  std::string host(const std::string& relative = "") const;
  // Returns the host path below the home ("TRNEW"), or the home folder's
  // own path when `relative` is empty.
  std::string home_host(const std::string& relative = "") const;
  const ScratchWorld& world() const { return world_; }

  // These name their files below drive C, as host() does.
  void write(const std::string& relative, const std::string& bytes) const;
  std::string read(const std::string& relative) const;
  bool exists(const std::string& relative) const;

  // Removes the home and makes it again from nothing, as the constructor did.
  void install();
  // Writes the home's filter map, and the distribution's pattern lists into TRSUPP.
  void install_filter_lists() const;

  // Copies a host program into TRTOOLS under `tool_file` ("TRUPDATE.EXE").
  void install_program(const std::string& host_program, const std::string& tool_file) const;
  // Writes a shell script into TRTOOLS under `tool_file`, with `body` after its
  // first line.
  void install_script(const std::string& tool_file, const std::string& body) const;
  // Puts a script in a tool's place: its body runs with REAL set to the
  // built program, which it may exec with the tool's arguments.
  void wrap_tool(const std::string& tool_file, const std::string& body) const;
  // Puts the built program back in a tool's place.
  void restore_tool(const std::string& tool_file) const;

  // Returns the file names in a folder below the home, sorted.
  std::vector<std::string> listing(const std::string& relative) const;
  // Returns every file of the home but the lock file, which any run leaves.
  FileTree home_tree() const;

  // Returns every variable a run of TARVO gets: those of `extra` come first,
  // then the home, the drives, a HOME folder and the configuration folder in
  // the scratch area, each unless `extra` names it already.
  std::vector<std::string> environment(std::vector<std::string> extra = {}) const;
  // Runs TARVO with arguments over the home.
  platform::HostRun tarvo(const std::vector<std::string>& args,
                          std::vector<std::string> env = {}) const;
  // Runs tarvo -r with arguments, in the C locale unless `env` says otherwise.
  platform::HostRun reader(const std::vector<std::string>& args,
                           std::vector<std::string> env = {"LC_ALL=C"}) const;
  // Files captures with TARVO's session (the sample captures unless told
  // otherwise); the test fails when the run does not succeed.
  void file(const std::vector<std::string>& captures = {source_file("samples/newmess.txt"),
                                                        source_file("samples/newmail.txt"),
                                                        source_file("samples/session.txt")}) const;

 private:
  ScratchWorld world_{"C"};
  Tools tools_;
};

// Sets TRDIR of this process to a home for the life of the object and puts
// it back as it was afterwards, for tests that run a program's code here.
class ProcessHome {
 public:
  explicit ProcessHome(const std::string& home = kHomeDos);
  ~ProcessHome();
  ProcessHome(const ProcessHome&) = delete;
  ProcessHome& operator=(const ProcessHome&) = delete;

 private:
  std::string saved_;
  bool had_ = false;
};

}  // namespace testkit

#endif
