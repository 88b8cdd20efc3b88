// A home filed by a real cycle over the sample captures: C:\CORVANE with
// its folders, the built tools in TRTOOLS, the filter map and the
// distribution's pattern lists, and TARVO's session run over samples/.
#ifndef CORVANE_READER_TEST_HOME_H
#define CORVANE_READER_TEST_HOME_H

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testkit/testkit.h"

namespace reader_test {

inline const auto& kTools = testkit::kCycleTools;
using testkit::kFilterMap;

inline std::string source_file(const std::string& relative) {
  return std::string(CORVANE_SOURCE_DIR) + "/" + relative;
}

class SampleHome {
 public:
  SampleHome() : world_("C") {
    for (const char* dir : {"TRNEW", "TROLD", "TRSUPP", "TRTOOLS"})
      testkit::ScratchWorld::make_dirs(host(std::string("CORVANE/") + dir));
    for (const auto& [tool, program] : kTools)
      std::filesystem::copy_file(testkit::bin(program), host("CORVANE/TRTOOLS/" + tool));
    testkit::ScratchWorld::write(host("CORVANE/TRTOOLS/TRFILTER.TRD"), kFilterMap);
    for (const char* list : {"VEQ.DEL", "KEEPLIST.FIL"}) {
      testkit::ScratchWorld::write(
          host(std::string("CORVANE/TRSUPP/") + list),
          testkit::ScratchWorld::read(source_file(std::string("dist/") + list)));
    }
  }

  // Files the sample captures (or others) with TARVO's session.
  void file(const std::vector<std::string>& captures = {source_file("samples/newmess.txt"),
                                                        source_file("samples/newmail.txt"),
                                                        source_file("samples/session.txt")}) {
    dos::HostRun run = tarvo(captures);
    ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
  }

  std::string host(const std::string& relative = "") const { return world_.host('C', relative); }
  std::string home_host() const { return host("CORVANE"); }
  const testkit::ScratchWorld& world() const { return world_; }

  // Every variable a run of TARVO gets: the home, the drives, and the
  // configuration kept in the scratch area.
  std::vector<std::string> environment(std::vector<std::string> extra = {}) const {
    extra.push_back("TRDIR=C:\\CORVANE");
    extra.push_back("TRDRIVES=" + world_.drives());
    extra.push_back("HOME=" + host("user"));
    extra.push_back("XDG_CONFIG_HOME=" + host("user/config"));
    return extra;
  }

  dos::HostRun tarvo(const std::vector<std::string>& args,
                     std::vector<std::string> env = {}) const {
    std::vector<std::string> argv = {"tarvo"};
    argv.insert(argv.end(), args.begin(), args.end());
    return testkit::run(testkit::bin("tarvo"), argv, environment(std::move(env)));
  }

  // tarvo -r with arguments, in the C locale unless `env` says otherwise.
  dos::HostRun reader(const std::vector<std::string>& args,
                      std::vector<std::string> env = {"LC_ALL=C"}) const {
    std::vector<std::string> argv = {"-r"};
    argv.insert(argv.end(), args.begin(), args.end());
    return tarvo(argv, std::move(env));
  }

  // Every file of the home but the lock file and the read marks.
  testkit::FileTree home_tree() const {
    testkit::FileTree tree = testkit::snapshot_files(home_host());
    tree.erase("TRLOCK.LCK");
    return tree;
  }

 private:
  testkit::ScratchWorld world_;
};

}  // namespace reader_test

#endif
