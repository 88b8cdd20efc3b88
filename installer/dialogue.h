// Declares the conventions that every question the installer asks follows, with
// its screen breaks, step reports and critical-error handler. All texts go to
// standard output and all replies come from standard input, one line per reply.
#ifndef CORVANE_INSTALLER_DIALOGUE_H
#define CORVANE_INSTALLER_DIALOGUE_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "installer/settings.h"

namespace installer {

constexpr char kEsc = 0x1B;

// Exit codes of the installer. A malformed logon template adds 128 and 129 (see
// logon.h), and an option run ends with the sum of its step results.
constexpr int kExitDone = 0;
constexpr int kExitStepFailed = 1;
constexpr int kExitCopyFailed = 2;
constexpr int kExitDestinationIsDirectory = 3;
constexpr char kPressSpaceBar[] = "Press <Space-Bar> to continue. . .";
// Free bytes the installation needs on its drive.
constexpr std::uint32_t kRequiredFreeBytes = 450000;

// What the conversation with the user keeps from one question to the next.
struct Dialogue {
  // True while the echo of typed characters is off because a secret is being
  // typed.
  bool typing_hidden = false;
  // True while the reply being read is a secret, whether or not a terminal
  // hides it.
  bool secret_reply = false;
  // When set, replies that do not come from a terminal are written after their
  // question, as a terminal would have shown them (a secret shows as nothing).
  // This gives a transcript of a run with piped replies (TRECHO set).
  bool echo_piped_replies = false;
};

// Whether TRECHO asks for the echo of piped replies.
bool piped_replies_echo_wanted();

// True when each reply line shows where it was asked as it is read: a terminal
// echoes what is typed, and TRECHO writes what a pipe brings.
bool replies_show(const Dialogue& dialogue);

// Reads one line of standard input into `buf` without its line end; the
// part that does not fit is discarded. Returns the length of the whole
// line as typed (so a result of `size` or more means it was cut). At the
// end of standard input the installer ends as abort_exit does.
std::size_t read_line_or_exit(Dialogue& dialogue, char* buf, std::size_t size);

// Reads one reply line and returns its first character, 0 for an empty
// line; the rest of the line is discarded.
char read_reply_or_exit(Dialogue& dialogue);

// Holds a drive letter and, when the drive was checked, its free-space
// geometry.
struct DriveReply {
  char letter = 0;
  unsigned available_clusters = 0;
  unsigned sectors_per_cluster = 0;
  unsigned bytes_per_sector = 0;
};

// Says what ask_drive_or_exit checks of the drive named: nothing; that the
// drive table lists it (a drive that is not listed never becomes ready); or
// that its free space can be queried, which gives its geometry.
enum class DriveCheck { kNone, kListed, kFreeSpace };

// Prints `text` and the drive prompt, reads replies until one begins with
// a letter (Esc aborts) and shows it in upper case unless the reply showed
// already (replies_show). A drive that fails the check gets the "Invalid
// drive" message, the wait after it and the question again.
DriveReply ask_drive_or_exit(Dialogue& dialogue, const char* text, DriveCheck check);

// Returns the free bytes of a checked drive: the product of its three numbers,
// as an unsigned 32-bit count.
std::uint32_t free_bytes(const DriveReply& drive);

// True when a drive with this many free bytes can take the installation.
bool enough_free_space(std::uint32_t free);

// Reads replies until y or n (either case, returned in lower case); Esc
// aborts. Prints "\n" after the accepted reply.
char ask_yes_no_or_exit(Dialogue& dialogue);

// Reads a y/n reply as ask_yes_no_or_exit does, without printing anything
// after.
char read_yes_no_or_exit(Dialogue& dialogue);

// Waits, after a text that ends in kPressSpaceBar, for one reply line of any
// content; on a terminal it says that the Space-Bar takes Enter too.
void wait_after_space_bar_or_exit(Dialogue& dialogue);

// Prints the continue prompt and waits for a reply beginning with C or c;
// Esc aborts.
void wait_for_c_or_exit(Dialogue& dialogue);

// Puts the echo back, discards pending keystrokes, prints "Aborted by
// user." and ends the installer with exit code 0.
[[noreturn]] void abort_exit(Dialogue& dialogue);

// Prints a break that sets the next screen apart.
void screen_break();

// Prints "Errors <label>: <result>" when the result is not 0; true then.
bool report_step(StepResult result, const char* label);

// Ends the installer with exit code 1 after report_step's message when the
// result is not 0.
void report_step_or_exit(StepResult result, const char* label);

// While an object of this class lives, the installer's own answer to critical
// disk errors is in force (fail the call, never prompt). Its destructor
// restores the handling that was in force before.
class CriticalErrorsFail {
 public:
  CriticalErrorsFail();
  ~CriticalErrorsFail();
  CriticalErrorsFail(const CriticalErrorsFail&) = delete;
  CriticalErrorsFail& operator=(const CriticalErrorsFail&) = delete;

 private:
  int saved_action_;
};

// Turns off the echo of typed characters while a secret is typed, when
// standard input is a terminal; show_typing puts the echo back (abort_exit
// does so too). hide_typing returns true when the echo was turned off.
bool hide_typing(Dialogue& dialogue);
void show_typing(Dialogue& dialogue);

// Prints a hint about this host beside a designed text. The hint goes to
// standard error, after what standard output holds so far, and ends with a line
// end.
void host_hint(const std::string& text);

// Says on standard error how to answer a wait for a key, when a person
// types the replies (standard input is a terminal): replies are taken only
// after Enter.
void enter_hint(const char* text);

// Says why a DOS name cannot be made or opened, for host_hint: it gives the
// host path and the system's reason (`error`), and the drive's trouble when it
// has one.
std::string host_reason(const char* dos_name, int error);

// Prints each line of a screen followed by "\n".
void print_lines(const char* const* lines, std::size_t count);

}  // namespace installer

#endif
