// A tool reduced to its frame, for the tests of the frame's exits:
//   frame_probe home                   locate the home, print it, end
//   frame_probe status CODE SECOND     end with that status
//   frame_probe anonymous CODE SECOND  the same without a program name
//   frame_probe raise N                raise SIGINT N times, print the count
//   frame_probe release                raise SIGINT after restore_frame
//   frame_probe wait READY N           create READY, wait for N break keys
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "shared/tool_frame.h"

namespace {

constexpr auto kWaitLimit = std::chrono::seconds(30);
constexpr auto kPollInterval = std::chrono::milliseconds(10);

int number(const char* text) { return static_cast<int>(std::strtol(text, nullptr, 10)); }

void wait_for_breaks(const char* ready_file, int wanted) {
  if (std::FILE* ready = std::fopen(ready_file, "w")) std::fclose(ready);
  auto give_up = std::chrono::steady_clock::now() + kWaitLimit;
  while (shared::break_count() < wanted && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(kPollInterval);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const char* mode = argc > 1 ? argv[1] : "";
  if (std::strcmp(mode, "anonymous") == 0 && argc > 3) {
    shared::start_frame(nullptr);
    shared::end_with_status(static_cast<unsigned short>(number(argv[2])),
                            static_cast<short>(number(argv[3])));
  }
  // A tool starts with the system's dispositions, whatever the test runner
  // had set up.
  std::signal(SIGINT, SIG_DFL);
  shared::start_frame(argv[0]);
  if (std::strcmp(mode, "home") == 0) {
    const char* home = shared::locate_home();
    std::printf("home=%s joined=%s\n", home, shared::joined_path());
  } else if (std::strcmp(mode, "status") == 0 && argc > 3) {
    std::printf("working\n");
    shared::end_with_status(static_cast<unsigned short>(number(argv[2])),
                            static_cast<short>(number(argv[3])));
  } else if (std::strcmp(mode, "raise") == 0 && argc > 2) {
    for (int i = number(argv[2]); i > 0; --i) std::raise(SIGINT);
    std::printf("breaks=%u\n", static_cast<unsigned>(shared::break_count()));
  } else if (std::strcmp(mode, "release") == 0) {
    std::raise(SIGINT);
    std::printf("breaks=%u\n", static_cast<unsigned>(shared::break_count()));
    shared::restore_frame();
    std::fflush(stdout);
    std::raise(SIGINT);  // the system's own handling again: this ends the probe
    std::printf("still running\n");
  } else if (std::strcmp(mode, "wait") == 0 && argc > 3) {
    wait_for_breaks(argv[2], number(argv[3]));
    std::printf("breaks=%u\n", static_cast<unsigned>(shared::break_count()));
  } else {
    std::printf("unknown mode\n");
  }
  shared::end_with_status(0, 0);
}
