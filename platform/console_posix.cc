// Handles break keys, break checking, critical errors and the keyboard on the
// host.
#include "platform/console.h"

#include "platform/child_posix.h"

#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <iterator>

namespace platform {
namespace {

// Only the signal handler writes this and the program reads it; a lock-free
// atomic is safe to touch from a handler.
std::atomic<unsigned short> break_counter{0};
static_assert(std::atomic<unsigned short>::is_always_lock_free);

extern "C" void count_break_event(int) { break_counter.fetch_add(1, std::memory_order_relaxed); }

// Describes one break key: its signal and the disposition that catching
// replaced.
struct CaughtSignal {
  int signal_number;
  bool caught = false;
  struct sigaction saved {};
};

CaughtSignal interrupt_key{SIGINT};
CaughtSignal break_key{SIGQUIT};

void catch_signal(CaughtSignal& key) {
  if (key.caught) return;
  struct sigaction counting {};
  counting.sa_handler = count_break_event;
  sigemptyset(&counting.sa_mask);
  // Reads interrupted by a key carry on, as DOS's would.
  counting.sa_flags = SA_RESTART;
  if (::sigaction(key.signal_number, &counting, &key.saved) == 0) key.caught = true;
}

void release_signal(CaughtSignal& key) {
  if (!key.caught) return;
  ::sigaction(key.signal_number, &key.saved, nullptr);
  key.caught = false;
}

int break_checking_flag = 0;  // DOS starts with BREAK=OFF
int error_action = 0;

// Holds the terminal settings from before echo was turned off. They are put
// back when echo is turned on again, and at exit, so that a program that ends
// while a password is being typed does not leave the terminal silent.
struct termios echo_saved {};
bool echo_was_turned_off = false;
bool echo_restore_registered = false;

// While echo is off, a key or signal that ends the program would leave the
// terminal silent: the signals that end a program by default are caught to
// give the terminal back first, then end it as they would have.
constexpr int kEndingSignals[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP};
struct sigaction ending_saved[std::size(kEndingSignals)]{};
bool ending_caught[std::size(kEndingSignals)] = {};

extern "C" void give_terminal_back_and_end(int signal_number) {
  ::tcsetattr(STDIN_FILENO, TCSANOW, &echo_saved);
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  ::sigaction(signal_number, &default_action, nullptr);
  ::raise(signal_number);
}

void catch_ending_signals() {
  for (std::size_t i = 0; i < std::size(kEndingSignals); ++i) {
    struct sigaction now {};
    if (::sigaction(kEndingSignals[i], nullptr, &now) != 0 || now.sa_handler != SIG_DFL) continue;
    struct sigaction restoring {};
    restoring.sa_handler = give_terminal_back_and_end;
    sigemptyset(&restoring.sa_mask);
    if (::sigaction(kEndingSignals[i], &restoring, &ending_saved[i]) == 0) ending_caught[i] = true;
  }
}

void release_ending_signals() {
  for (std::size_t i = 0; i < std::size(kEndingSignals); ++i) {
    if (!ending_caught[i]) continue;
    ::sigaction(kEndingSignals[i], &ending_saved[i], nullptr);
    ending_caught[i] = false;
  }
}

void restore_echo() {
  if (!echo_was_turned_off) return;
  ::tcsetattr(STDIN_FILENO, TCSANOW, &echo_saved);
  echo_was_turned_off = false;
  release_ending_signals();
}

}  // namespace

namespace internal {
bool is_counting_handler(void (*handler)(int)) { return handler == count_break_event; }
}  // namespace internal

unsigned short break_events() { return break_counter.load(std::memory_order_relaxed); }

void catch_interrupt_key() { catch_signal(interrupt_key); }
void release_interrupt_key() { release_signal(interrupt_key); }
void catch_break_key() { catch_signal(break_key); }
void release_break_key() { release_signal(break_key); }

int get_break_checking() { return break_checking_flag; }
void set_break_checking(int on) { break_checking_flag = on != 0 ? 1 : 0; }

void set_critical_error_action(int action) { error_action = action; }
int critical_error_action() { return error_action; }

void flush_keyboard() {
  if (::isatty(STDIN_FILENO)) ::tcflush(STDIN_FILENO, TCIFLUSH);
}

bool input_is_terminal() { return ::isatty(STDIN_FILENO) != 0; }

// Remembers the terminal's modes before this program changed them, to be
// put back by restore_echo at exit or before a signal ends the program.
static void keep_terminal_to_restore(const struct termios& before) {
  echo_saved = before;
  echo_was_turned_off = true;
  catch_ending_signals();
  if (!echo_restore_registered) {
    std::atexit(restore_echo);
    echo_restore_registered = true;
  }
}

bool set_input_echo(bool on) {
  if (!::isatty(STDIN_FILENO)) return false;
  if (on) {
    if (echo_was_turned_off) {
      restore_echo();
      return true;
    }
    struct termios now {};
    if (::tcgetattr(STDIN_FILENO, &now) != 0 || (now.c_lflag & ECHO)) return false;
    now.c_lflag |= ECHO;
    return ::tcsetattr(STDIN_FILENO, TCSANOW, &now) == 0;
  }
  if (echo_was_turned_off) return false;
  struct termios now {};
  if (::tcgetattr(STDIN_FILENO, &now) != 0 || !(now.c_lflag & ECHO)) return false;
  struct termios silent = now;
  silent.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  if (::tcsetattr(STDIN_FILENO, TCSANOW, &silent) != 0) return false;
  keep_terminal_to_restore(now);
  return true;
}

bool output_is_terminal() { return ::isatty(STDOUT_FILENO) == 1; }

namespace {

// Reads a byte of standard input; returns -1 at its end. With a wait (in
// milliseconds), it also returns -1 when none comes in that time.
int read_byte(int wait_ms = -1) {
  if (wait_ms >= 0) {
    struct pollfd in = {STDIN_FILENO, POLLIN, 0};
    if (::poll(&in, 1, wait_ms) <= 0) return -1;
  }
  unsigned char byte = 0;
  for (;;) {
    ssize_t n = ::read(STDIN_FILENO, &byte, 1);
    if (n == 1) return byte;
    if (n < 0 && errno == EINTR) continue;
    return -1;
  }
}

// Says how long the rest of an arrow key's sequence may take after its Escape.
constexpr int kSequenceWaitMs = 50;

}  // namespace

RawKeys::RawKeys() {
  if (!::isatty(STDIN_FILENO) || echo_was_turned_off) return;
  struct termios now {};
  if (::tcgetattr(STDIN_FILENO, &now) != 0) return;
  struct termios raw = now;
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  if (::tcsetattr(STDIN_FILENO, TCSANOW, &raw) != 0) return;
  // These are put back as echo is: by restore_echo, at exit or before a signal
  // ends us.
  keep_terminal_to_restore(now);
  active_ = true;
}

RawKeys::~RawKeys() {
  if (active_) restore_echo();
}

int RawKeys::read() {
  int c = pending_ >= 0 ? pending_ : read_byte();
  pending_ = -1;
  if (c < 0) return kKeyEnd;
  if (c == '\r' || c == '\n') return kKeyEnter;
  if (c == 127 || c == 8) return kKeyBackspace;
  if (c != 27) return c;
  // An arrow key is Escape, '[' or 'O', and a letter; Escape alone is a key.
  int next = read_byte(kSequenceWaitMs);
  if (next != '[' && next != 'O') {
    pending_ = next;
    return kKeyEscape;
  }
  switch (read_byte(kSequenceWaitMs)) {
    case 'A':
      return kKeyUp;
    case 'B':
      return kKeyDown;
    case 'C':
      return kKeyRight;
    case 'D':
      return kKeyLeft;
    default:
      return kKeyEscape;
  }
}

}  // namespace platform
