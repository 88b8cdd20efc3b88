// What users of other readers reach for, typed on a real terminal: the
// pager's and the shell's signals, Ctrl-Z, prompt editing, piping, saving
// to host paths, flags, sorting, URLs and the configuration file.
#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <string>
#include <vector>

#include "reader/test_home.h"
#include "reader/test_terminal.h"
#include "testkit/testkit.h"

namespace {

using reader_test::SampleHome;
using reader_test::Terminal;
using testkit::ScratchWorld;

std::string view_title(const std::string& topic, std::uint32_t number) {
  return "Corvane reader - " + topic + " #" + std::to_string(number) + " (";
}

class PeersScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    home_.file();
    ScratchWorld::make_dirs(home_.host("user"));
  }
  std::string user_file(const std::string& name) const { return home_.host("user/" + name); }
  SampleHome home_;
};

// The pager runs as a program started from a shell would: nothing blocked,
// nothing ignored, so Ctrl-C and Ctrl-Z work in it.
TEST_F(PeersScreenTest, ThePagerGetsANormalSignalMask) {
  const std::string status = user_file("status.txt");
  Terminal terminal(home_, {"PAGER=grep -E '^Sig(Blk|Ign):' /proc/self/status > '" + status + "'"});
  ASSERT_TRUE(terminal.started());
  ASSERT_TRUE(terminal.shows("New messages start in"));
  terminal.type("\tv");
  ASSERT_TRUE(terminal.shows(view_title("kitchen/breads", 88)));
  terminal.type("Q");
  EXPECT_EQ(terminal.ended(), 0);
  EXPECT_EQ(ScratchWorld::read(status), "SigBlk:\t0000000000000000\nSigIgn:\t0000000000000000\n");
}

}  // namespace
