// Runs tarvo -r on a pseudo-terminal of its own (TERM=vt100 and the C locale unless told
// otherwise), types keys in, and reads the screen back through the test kit's small terminal
// emulator. Every step waits for the text it expects, with a generous limit, and never for a fixed
// time.
#ifndef CORVANE_READER_TEST_TERMINAL_H
#define CORVANE_READER_TEST_TERMINAL_H

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/host_process.h"
#include "reader/sample_home.h"
#include "testkit/terminal_screen.h"
#include "testkit/testkit.h"

namespace reader {

constexpr int kRows = 24;
constexpr int kColumns = 80;
constexpr auto kPatience = std::chrono::seconds(20);

class Terminal {
 public:
  Terminal(const SampleHome& home, std::vector<std::string> env = {}, int rows = kRows,
           int columns = kColumns)
      : screen_(rows, columns) {
    bool term_given = false, locale_given = false;
    for (const std::string& entry : env) {
      term_given = term_given || entry.starts_with("TERM=");
      locale_given = locale_given || entry.starts_with("LC_ALL=");
    }
    if (!term_given) env.push_back("TERM=vt100");
    if (!locale_given) env.push_back("LC_ALL=C");
    env.push_back("PATH=/usr/bin:/bin");
    started_ = child_.start(testkit::bin("tarvo"), {"tarvo", "-r"}, home.environment(env), rows,
                            columns) == 0;
  }

  bool started() const { return started_; }
  void type(const std::string& keys) { ASSERT_EQ(child_.send(keys), 0); }

  // Reads the program's output until the screen shows `text`.
  ::testing::AssertionResult shows(const std::string& text) {
    return wait_until([&] { return screen_.contains(text); }, "the text \"" + text + "\"");
  }
  // Reads until a row of the screen is `text`, blanks at its end aside.
  ::testing::AssertionResult row_is(int row, const std::string& text) {
    return wait_until([&] { return row < screen_.rows() && screen_.row(row) == text; },
                      "row " + std::to_string(row) + " \"" + text + "\"");
  }

  void resize(int rows, int columns) {
    screen_.resize(rows, columns);
    ASSERT_EQ(child_.resize(rows, columns), 0);
  }

  // Reads until the program ends and returns its exit code. A program that does not end is killed,
  // and the test fails.
  int ended() {
    const auto limit = std::chrono::steady_clock::now() + kPatience;
    std::string out;
    while (child_.read(&out, 200) >= 0) {
      screen_.feed(out);
      out.clear();
      if (std::chrono::steady_clock::now() > limit) {
        ADD_FAILURE() << "the reader did not end:\n" << screen_.text();
        child_.kill(SIGKILL);
      }
    }
    int code = -1;
    EXPECT_EQ(child_.wait(&code), 0);
    return code;
  }

  platform::PtyChild& child() { return child_; }
  const testkit::TerminalScreen& screen() const { return screen_; }

 private:
  template <typename Test>
  ::testing::AssertionResult wait_until(Test test, const std::string& what) {
    const auto limit = std::chrono::steady_clock::now() + kPatience;
    std::string out;
    while (!test()) {
      if (std::chrono::steady_clock::now() > limit)
        return ::testing::AssertionFailure() << "no " << what << " on the screen:\n"
                                             << screen_.text();
      out.clear();
      if (child_.read(&out, 200) < 0)
        return ::testing::AssertionFailure() << "the reader ended before " << what << ":\n"
                                             << screen_.text();
      screen_.feed(out);
    }
    return ::testing::AssertionSuccess();
  }

  testkit::TerminalScreen screen_;
  platform::PtyChild child_;
  bool started_ = false;
};

}  // namespace reader

#endif
