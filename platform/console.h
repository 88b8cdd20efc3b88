// Handles the break keys, DOS's break-checking flag, critical errors and the
// keyboard.
//
// Ctrl-C (SIGINT) and Ctrl-Break (SIGQUIT, Ctrl-\ on a Linux terminal) are
// counted with a signal-safe counter and not acted on while they are caught.
// Each catch remembers the disposition it replaced, and the release puts it
// back. DOS's break-checking flag and critical-error handler have no Linux
// counterpart: the operations keep their state, and no prompt can ever appear.
#ifndef CORVANE_PLATFORM_CONSOLE_H
#define CORVANE_PLATFORM_CONSOLE_H

namespace platform {

// Returns the number of break events (either key) since the program started,
// modulo 65536.
unsigned short break_events();

// Ctrl-C: these catch and count SIGINT, and put the earlier disposition back.
// Catching twice keeps the first saved disposition.
void catch_interrupt_key();
void release_interrupt_key();

// Ctrl-Break: these catch and count SIGQUIT, and put the earlier disposition
// back.
void catch_break_key();
void release_break_key();

// DOS's Ctrl-Break checking flag (0 or 1) is only remembered.
int get_break_checking();
void set_break_checking(int on);

// Critical-error handling (INT 24h) holds the action code the program's handler
// gives (2 abort, 3 fail), or 0 for the system's own. It is only remembered: on
// the host a failing call simply returns its error, and no prompt exists.
void set_critical_error_action(int action);
int critical_error_action();

// Discards keystrokes waiting on a terminal standard input.
void flush_keyboard();

// Returns true when standard input is a terminal.
bool input_is_terminal();

// Turns echo of typed characters on standard input on or off when it is a
// terminal; returns true when it changed anything.
bool set_input_echo(bool on);

// Returns true when standard output is a terminal.
bool output_is_terminal();

// These are the keys that are not characters, as RawKeys::read returns them.
constexpr int kKeyEnd = -1;  // the input ended
constexpr int kKeyUp = -2;
constexpr int kKeyDown = -3;
constexpr int kKeyLeft = -4;
constexpr int kKeyRight = -5;
constexpr int kKeyEscape = 27;
constexpr int kKeyEnter = 13;     // CR or LF
constexpr int kKeyBackspace = 8;  // BS or DEL

// Takes standard input, when it is a terminal, key by key for a form: no Enter
// is needed, nothing is echoed, and Ctrl-C is read as a key (3). The terminal
// is put back when the object goes, at exit, and before a signal ends the
// program.
class RawKeys {
 public:
  RawKeys();
  ~RawKeys();
  RawKeys(const RawKeys&) = delete;
  RawKeys& operator=(const RawKeys&) = delete;
  // Returns false when standard input is not a terminal (nothing was changed).
  bool active() const { return active_; }
  // Returns the next key: a character (0..255) or one of the kKey* values.
  int read();

 private:
  bool active_ = false;
  int pending_ = -1;  // a byte read after an Escape that began no arrow key
};

}  // namespace platform

#endif
