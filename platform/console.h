// Break keys, DOS's break-checking flag, critical errors and the keyboard.
//
// Ctrl-C (SIGINT) and Ctrl-Break (SIGQUIT, Ctrl-\ on a Linux terminal) are
// counted with a signal-safe counter and not acted on while they are
// caught. Each catch remembers the disposition it replaced, and the release
// puts it back. DOS's break-checking flag and critical-error handler have no
// Linux counterpart: the operations keep their state, and no prompt can
// ever appear.
#ifndef CORVANE_PLATFORM_CONSOLE_H
#define CORVANE_PLATFORM_CONSOLE_H

namespace dos {

// Number of break events (either key) since the program started, modulo
// 65536.
unsigned short break_events();

// Ctrl-C: catch and count SIGINT / put the earlier disposition back.
// Catching twice keeps the first saved disposition.
void catch_interrupt_key();
void release_interrupt_key();

// Ctrl-Break: catch and count SIGQUIT / put the earlier disposition back.
void catch_break_key();
void release_break_key();

// DOS's Ctrl-Break checking flag (0 or 1); only remembered.
int get_break_checking();
void set_break_checking(int on);

// Critical-error handling (INT 24h): the action code the program's handler
// gives (2 abort, 3 fail) or 0 for the system's own. Only remembered: on
// the host a failing call simply returns its error, and no prompt exists.
void set_critical_error_action(int action);
int critical_error_action();

// Discards keystrokes waiting on a terminal standard input.
void flush_keyboard();

// True when standard input is a terminal.
bool input_is_terminal();

// Turns echo of typed characters on standard input on or off when it is a
// terminal; returns true when it changed anything.
bool set_input_echo(bool on);

}  // namespace dos

#endif
