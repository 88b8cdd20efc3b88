// Runs a program on a pseudo-terminal of its own, as a person runs it in a
// terminal window, and drives it question by question: each reply is typed
// once its question is on the screen (the terminal echoes what is typed at
// once, so typing ahead would show it before the question).
//
//   testkit::TerminalDialogue t("INSTTR", testkit::bin("insttr"), {"INSTTR"}, env);
//   ASSERT_TRUE(t.started());
//   ASSERT_TRUE(t.answer("Replace it?", "y\r"));
//   EXPECT_EQ(t.ended(), 0) << t.out();
#ifndef CORVANE_TESTKIT_TERMINAL_DIALOGUE_H
#define CORVANE_TESTKIT_TERMINAL_DIALOGUE_H

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "platform/host_process.h"

namespace testkit {

class TerminalDialogue {
 public:
  // Starts `program` (a host path) with `argv` and exactly `env` on a
  // terminal of 24 by 80; `name` is what a failure's text calls it.
  TerminalDialogue(const std::string& name, const std::string& program,
                   const std::vector<std::string>& argv, const std::vector<std::string>& env);
  TerminalDialogue(const TerminalDialogue&) = delete;
  TerminalDialogue& operator=(const TerminalDialogue&) = delete;

  bool started() const { return started_; }

  // Reads until `shown` is on the screen after what was answered last
  // (20 s at most), then types `keys`.
  ::testing::AssertionResult answer(const std::string& shown, const std::string& keys);

  // Reads until the program ends and returns its exit code; after 20 s the
  // program is killed and the test fails.
  int ended();

  bool terminal_is_cooked() const { return child_.terminal_is_cooked(); }
  // These return what the terminal showed (the program's output and the echo
  // of the keys), and what it showed since the last answer.
  const std::string& out() const { return out_; }
  std::string since_answer() const { return out_.substr(answered_); }

 private:
  std::string name_;
  platform::PtyChild child_;
  bool started_ = false;
  std::string out_;
  std::size_t answered_ = 0;
};

}  // namespace testkit

#endif
