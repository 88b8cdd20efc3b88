// These tests check the environment a cycle gives its tools.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "session/cycle_lock.h"
#include "testkit/testkit.h"

namespace {

std::size_t entries_with(const std::vector<std::string>& env, const std::string& prefix) {
  std::size_t n = 0;
  for (const std::string& e : env) n += e.rfind(prefix, 0) == 0;
  return n;
}

// A home and drive table that came from the configuration file are handed
// to every tool of the cycle, so that the file cannot change them midway.
TEST(CycleEnvironmentTest, TheToolsGetTheCyclesHomeAndDriveTable) {
  testkit::ScratchWorld world("CA");
  const char* saved_home = std::getenv("TRDIR");
  std::string kept_home = saved_home != nullptr ? saved_home : "";
  platform::set_env("TRDIR", nullptr);
  platform::set_env("TRDRIVES", nullptr);  // the table stays loaded
  std::vector<std::string> env = session::locked_cycle_environment("C:\\CORVANE");
  EXPECT_EQ(entries_with(env, "TRDIR="), 1u);
  EXPECT_EQ(entries_with(env, "TRDIR=C:\\CORVANE"), 1u);
  EXPECT_EQ(entries_with(env, "TRDRIVES="), 1u);
  EXPECT_EQ(entries_with(env, "TRDRIVES=" + world.drives()), 1u);
  EXPECT_EQ(env.back(), "TRLOCK=C:\\CORVANE");

  // The environment's own variables stay as they are.
  platform::set_env("TRDIR", "c:/corvane");
  platform::set_env("TRDRIVES", world.drives().c_str());
  env = session::locked_cycle_environment("C:\\CORVANE");
  EXPECT_EQ(entries_with(env, "TRDIR="), 1u);
  EXPECT_EQ(entries_with(env, "TRDIR=c:/corvane"), 1u);
  EXPECT_EQ(entries_with(env, "TRDRIVES="), 1u);
  platform::set_env("TRDIR", saved_home != nullptr ? kept_home.c_str() : nullptr);
}

}  // namespace
