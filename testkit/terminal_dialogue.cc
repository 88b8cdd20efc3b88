/*
 * Holds a dialogue with a program on a pseudo-terminal. Reads append to out_, and answered_ marks
 * the end of the question matched last, so answer() looks for the next one only after it. ended()
 * reads whatever is left before it collects the exit code.
 */
#include "testkit/terminal_dialogue.h"

#include <chrono>
#include <csignal>

namespace testkit {

namespace {

constexpr auto kLimit = std::chrono::seconds(20);
constexpr int kReadMs = 200;

}  // namespace

TerminalDialogue::TerminalDialogue(const std::string& name, const std::string& program,
                                   const std::vector<std::string>& argv,
                                   const std::vector<std::string>& env)
    : name_(name) {
  started_ = child_.start(program, argv, env, 24, 80) == 0;
}

::testing::AssertionResult TerminalDialogue::answer(const std::string& shown,
                                                    const std::string& keys) {
  const auto limit = std::chrono::steady_clock::now() + kLimit;
  std::size_t at;
  while ((at = out_.find(shown, answered_)) == std::string::npos) {
    if (std::chrono::steady_clock::now() > limit || child_.read(&out_, kReadMs) < 0) {
      return ::testing::AssertionFailure() << "no \"" << shown << "\" in:\n" << out_;
    }
  }
  // Set from the match and not from the end of out_, so that a second question that came in the
  // same read is still found by the next answer().
  answered_ = at + shown.size();
  if (child_.send(keys) != 0) return ::testing::AssertionFailure() << "cannot type";
  return ::testing::AssertionSuccess();
}

int TerminalDialogue::ended() {
  const auto limit = std::chrono::steady_clock::now() + kLimit;
  while (child_.read(&out_, kReadMs) >= 0) {
    if (std::chrono::steady_clock::now() > limit) {
      ADD_FAILURE() << name_ << " did not end:\n" << out_;
      child_.kill(SIGKILL);
    }
  }
  int code = -1;
  EXPECT_EQ(child_.wait(&code), 0);
  return code;
}

}  // namespace testkit
