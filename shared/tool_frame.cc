#include "shared/tool_frame.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/dos.h"
#include "shared/home_files.h"
#include "shared/home_lock.h"

namespace shared {
namespace {

// Critical errors are answered with "abort" so that an unattended run never
// waits at DOS's Abort, Retry, Ignore prompt.
constexpr int kCriticalErrorAbort = 2;

constexpr const char* kHomeVariable = platform::kHomeVariable;
// The code is printed unsigned and the second value signed, so 40000 and -1 come out as 40000,-1.
constexpr char kStatusFormat[] = "TRSYSERROR,%s,%u,%d\n";
constexpr char kMissingHomeText[] = "\n\n\n\n\nCould not locate ZIV!\n\n\n\n\n";
constexpr char kHomeTooLongFormat[] = "TRDIR is longer than %d characters: %s\n";

// Holds the home, one separator, "JOINED.TXT" and the zero.
constexpr int kJoinedPathSize = kHomeMax + 1 + 10 + 1;

// This is the program's one frame.
struct FrameState {
  const char* program_name = nullptr;
  bool started = false;
  int saved_break_checking = 0;
  bool break_key_hooked = false;
  bool home_read = false;
  char home[kHomeMax + 1] = {};
  char joined[kJoinedPathSize] = {};
  const char* joined_ref = nullptr;
  bool drive_notes_told = false;
};

FrameState state;

}  // namespace

std::string missing_home_hint() {
  std::string user = platform::user_config_path();
  std::string text =
      "TRDIR is not set: it names the home directory of Corvane (such as C:\\CORVANE).\n"
      "Set it in the environment, or put a line TRDIR=... in ";
  if (!user.empty()) text += user + " (INSTTR writes it) or in ";
  text += std::string(platform::system_config_path()) + ".\n";
  return text;
}

void tell_drive_table_notes() {
  if (state.drive_notes_told) return;
  state.drive_notes_told = true;
  const std::string notes = platform::drive_table_notes();
  if (notes.empty()) return;
  std::fflush(stdout);
  std::fputs(notes.c_str(), stderr);
}

void start_frame(const char* program_name) {
  // The cycle's tools all get the cycle's drive table: TARVO has said what
  // there is to say about it, and once is enough.
  if (std::getenv(kLockVariable) == nullptr) tell_drive_table_notes();
  state.program_name = program_name;
  state.saved_break_checking = break_checking(-1);
  break_checking(0);
  platform::set_critical_error_action(kCriticalErrorAbort);
  platform::catch_interrupt_key();
  hook_break_key();
  state.started = true;
}

void restore_frame() {
  if (!state.started) return;
  break_checking(state.saved_break_checking);
  unhook_break_key();
  // On DOS the system resets INT 23h itself when the program ends; the host
  // does not, so the earlier SIGINT disposition is put back here.
  platform::release_interrupt_key();
  state.started = false;
}

HomeSetting read_home_setting() {
  HomeSetting setting;
  setting.set = platform::setting(kHomeVariable, &setting.value) != platform::SettingSource::kNone;
  // The text up to a zero byte, as a C string gives it, is the home.
  setting.home = normal_home(setting.value.c_str());
  return setting;
}

const char* locate_home() {
  if (!state.home_read) {
    const HomeSetting setting = read_home_setting();
    if (!setting.set) {
      std::printf("%s", kMissingHomeText);
      std::fflush(stdout);
      std::fputs(missing_home_hint().c_str(), stderr);
      restore_frame();
      std::exit(kMissingHomeExit);
    }
    // A cut home directory would name another directory, so it is refused.
    if (setting.too_long()) {
      std::printf(kHomeTooLongFormat, kHomeMax, setting.value.c_str());
      restore_frame();
      std::exit(kMissingHomeExit);
    }
    std::strcpy(state.home, setting.home.c_str());
    state.home_read = true;
  }
  std::snprintf(state.joined, sizeof state.joined, "%s",
                shared::dos_join(state.home, shared::kJoinedName).c_str());
  state.joined_ref = state.joined;
  return state.home;
}

std::string normal_home(std::string_view value) {
  std::string home;
  // The form can be longer than the value by one character at most, the separator put in after a
  // drive's colon.
  home.reserve(value.size() + 1);
  for (std::size_t i = 0; i < value.size(); ++i) {
    char c = value[i] == '/' ? '\\' : value[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    // Works on the converted character, so "//" and mixed runs shrink as well. A run at the start
    // becomes one separator too.
    if (c == '\\' && !home.empty() && home.back() == '\\') continue;
    home += c;
    bool drive = i == 1 && c == ':' && std::isalpha(static_cast<unsigned char>(value[0]));
    // Needs a following character, so a bare "C:" stays "C:" and only "C:CORVANE" gains a
    // separator.
    if (drive && i + 1 < value.size() && value[i + 1] != '\\' && value[i + 1] != '/') home += '\\';
  }
  bool root = home == "\\" || (home.size() == 3 && home[1] == ':' && home[2] == '\\');
  while (!root && home.size() > 1 && home.back() == '\\') home.pop_back();
  return home;
}

bool report_write_failure(const char* path) {
  // Saved first because printf may change errno, and callers still need it, for example as the
  // second value of the status line.
  int error = errno;
  bool full = error == kDiskFullErrno;
  if (full) {
    std::printf(kErrorText, kOutOfDiskSpace);
  } else if (path != nullptr) {
    std::printf(kWritingToText, path);
  }
  errno = error;
  return full;
}

void end_with_status(unsigned short code, short second) {
  if (code != 0) {
    std::printf(kStatusFormat, state.program_name != nullptr ? state.program_name : "",
                static_cast<unsigned>(code), static_cast<int>(second));
  }
  restore_frame();
  std::exit(0);
}

int break_checking(int value) {
  if (value == -1) return platform::get_break_checking();
  platform::set_break_checking(value);
  return -1;
}

void hook_break_key() {
  if (state.break_key_hooked) return;
  platform::catch_break_key();
  state.break_key_hooked = true;
}

void unhook_break_key() {
  if (!state.break_key_hooked) return;
  platform::release_break_key();
  state.break_key_hooked = false;
}

unsigned short break_count() { return platform::break_events(); }

const char* joined_path() { return state.joined_ref; }

void reset_home_for_test() {
  state.home_read = false;
  state.home[0] = '\0';
  state.joined[0] = '\0';
  state.joined_ref = nullptr;
}

}  // namespace shared
