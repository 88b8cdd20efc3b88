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

// The home as a DOS path, as TRDIR names it.
inline const std::string kHomeDos = "C:\\CORVANE";

// Host path of a file of the source tree ("samples/newmess.txt").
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

  // Host path below drive C ("CORVANE/TRNEW", "evening/mail.cap").
  std::string host(const std::string& relative = "") const;
  // Host path below the home ("TRNEW"); the home folder itself when empty.
  std::string home_host(const std::string& relative = "") const;
  const ScratchWorld& world() const { return world_; }

  // Files named below drive C, as host() names them.
  void write(const std::string& relative, const std::string& bytes) const;
  std::string read(const std::string& relative) const;
  bool exists(const std::string& relative) const;

  // The home as it was made: removed and made again from nothing.
  void install();
  // The home's filter map and the distribution's pattern lists in TRSUPP.
  void install_filter_lists() const;

  // A host program copied into TRTOOLS under `tool_file` ("TRUPDATE.EXE").
  void install_program(const std::string& host_program, const std::string& tool_file) const;
  // A shell script in TRTOOLS under `tool_file`, with `body` after its first line.
  void install_script(const std::string& tool_file, const std::string& body) const;
  // A script in a tool's place whose body runs with REAL set to the built
  // program, which it may exec with the tool's arguments.
  void wrap_tool(const std::string& tool_file, const std::string& body) const;
  // The built program back in a tool's place.
  void restore_tool(const std::string& tool_file) const;

  // File names in a folder below the home, sorted.
  std::vector<std::string> listing(const std::string& relative) const;
  // Every file of the home but the lock file, which any run leaves.
  FileTree home_tree() const;

  // Every variable a run of TARVO gets: those of `extra` first, then the
  // home, the drives, a HOME folder and the configuration kept in the
  // scratch area, each unless `extra` names it already.
  std::vector<std::string> environment(std::vector<std::string> extra = {}) const;
  // TARVO with arguments over the home.
  dos::HostRun tarvo(const std::vector<std::string>& args, std::vector<std::string> env = {}) const;
  // tarvo -r with arguments, in the C locale unless `env` says otherwise.
  dos::HostRun reader(const std::vector<std::string>& args,
                      std::vector<std::string> env = {"LC_ALL=C"}) const;
  // Files captures with TARVO's session: the sample captures unless told
  // otherwise. The run must succeed.
  void file(const std::vector<std::string>& captures = {source_file("samples/newmess.txt"),
                                                        source_file("samples/newmail.txt"),
                                                        source_file("samples/session.txt")}) const;

 private:
  ScratchWorld world_{"C"};
  Tools tools_;
};

// TRDIR of this process set to a home for the life of the object, and put
// back as it was afterwards, for tests that run a program's code here.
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
