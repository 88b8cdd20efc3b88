/*
 * Carries the installer's conversation with the user. Questions take their replies through
 * read_line_or_exit, directly or by way of read_reply_or_exit, so the end of input ends the
 * installer at whichever question is waiting. The Dialogue object passed from call to call holds
 * the echo state that hide_typing sets and that show_typing and abort_exit clear. Beside the
 * questions, the code keeps disk errors from prompting, reports step results and sends hints about
 * the host to standard error.
 */
#include "installer/dialogue.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/dos.h"
#include "shared/text_utils.h"

namespace installer {
namespace {

// These are DOS's critical-error action codes; "fail" makes the call return an
// error.
constexpr int kCriticalErrorFail = 3;

constexpr std::size_t kReplyBuffer = 2;

constexpr char kEchoVariable[] = "TRECHO";

bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace

bool piped_replies_echo_wanted() {
  const char* value = std::getenv(kEchoVariable);
  return value != nullptr && value[0] != '\0';
}

bool replies_show(const Dialogue& dialogue) {
  return dialogue.echo_piped_replies || platform::input_is_terminal();
}

std::size_t read_line_or_exit(Dialogue& dialogue, char* buf, std::size_t size) {
  // Prompts such as "Please enter drive letter: " end without a line end, so they could still sit
  // in the output buffer while the program waits for input.
  std::fflush(stdout);
  const bool echo = dialogue.echo_piped_replies && !platform::input_is_terminal();
  std::string echoed;
  std::size_t length = 0;
  int c = 0;
  bool read_any = false;
  char last = 0;
  while ((c = std::getchar()) != EOF) {
    read_any = true;
    if (c == '\n') break;
    // The count goes on past the buffer, which is how a caller learns that the line was cut: with
    // size 2, the line "yes" stores "y" and returns 3.
    if (length + 1 < size) buf[length] = static_cast<char>(c);
    if (echo && !dialogue.secret_reply) echoed += static_cast<char>(c);
    last = static_cast<char>(c);
    ++length;
  }
  // Console input never ends on DOS. Here a closed input would leave every
  // question waiting forever, so it ends the installation instead.
  if (!read_any) abort_exit(dialogue);
  if (echo) {
    std::printf("%s\n", echoed.c_str());
    std::fflush(stdout);
  }
  // A line typed on a DOS-style console may come with its CR.
  if (length > 0 && last == '\r') --length;
  // Runs after the CR is dropped, so the zero also overwrites a CR that was stored: "y" with a CR
  // has length 1 here and buf[1] becomes zero. A line that was cut gets its zero in the last byte.
  if (size > 0) buf[length < size ? length : size - 1] = '\0';
  return length;
}

char read_reply_or_exit(Dialogue& dialogue) {
  char reply[kReplyBuffer];
  read_line_or_exit(dialogue, reply, sizeof reply);
  return reply[0];
}

DriveReply ask_drive_or_exit(Dialogue& dialogue, const char* text, DriveCheck check) {
  for (;;) {
    std::printf("%s", text);
    enter_hint("Type the letter and press Enter.");
    std::printf("Please enter drive letter: ");
    char letter = 0;
    // Replies that do not begin with a letter, empty ones included, are read again without
    // repeating the question.
    for (;;) {
      char reply = read_reply_or_exit(dialogue);
      if (reply == kEsc) abort_exit(dialogue);
      if (is_letter(reply)) {
        letter = platform::upper_ascii(reply);
        break;
      }
    }
    // The letter shows only once, because the terminal (or TRECHO) already
    // showed the reply.
    if (!replies_show(dialogue)) std::printf("%c\n", letter);
    DriveReply result;
    result.letter = letter;
    // Stands as the reason when the kListed check fails; the free-space check replaces it with
    // errno, taken before the output calls below can change it.
    int error = ENOENT;
    if (check == DriveCheck::kNone) return result;
    if (check == DriveCheck::kListed && platform::drive_exists(letter)) return result;
    platform::DiskFree space;
    if (check == DriveCheck::kFreeSpace) {
      if (platform::disk_free(letter, &space) == 0) {
        result.available_clusters = space.available_clusters;
        result.sectors_per_cluster = space.sectors_per_cluster;
        result.bytes_per_sector = space.bytes_per_sector;
        return result;
      }
      error = errno;
    }
    std::printf("Invalid drive or drive not ready.\nPlease be sure the drive door is closed.\n%s\n",
                kPressSpaceBar);
    std::string trouble = platform::drive_trouble(letter);
    host_hint(trouble.empty() ? std::string("Drive ") + letter + ": " + std::strerror(error) + "."
                              : trouble);
    wait_after_space_bar_or_exit(dialogue);
  }
}

std::uint32_t free_bytes(const DriveReply& drive) {
  // The cast comes first so that the product is computed in unsigned 32 bits: 2000 clusters of 8
  // sectors of 512 bytes give 8192000.
  return static_cast<std::uint32_t>(drive.available_clusters) * drive.sectors_per_cluster *
         drive.bytes_per_sector;
}

bool enough_free_space(std::uint32_t free) { return free >= kRequiredFreeBytes; }

char read_yes_no_or_exit(Dialogue& dialogue) {
  for (;;) {
    char reply = read_reply_or_exit(dialogue);
    if (reply == kEsc) abort_exit(dialogue);
    reply = platform::upper_ascii(reply);
    if (reply == 'Y') return 'y';
    if (reply == 'N') return 'n';
  }
}

char ask_yes_no_or_exit(Dialogue& dialogue) {
  char answer = read_yes_no_or_exit(dialogue);
  std::printf("\n");
  return answer;
}

void wait_after_space_bar_or_exit(Dialogue& dialogue) {
  // Replies are whole lines here, so a Space-Bar alone would wait for ever.
  enter_hint("Press the Space-Bar and then Enter to continue.");
  char ignored[kReplyBuffer];
  read_line_or_exit(dialogue, ignored, sizeof ignored);
}

void wait_for_c_or_exit(Dialogue& dialogue) {
  std::printf("Press <C> to continue installation or <^C> to abort.\n");
  enter_hint("Type C and press Enter to continue.");
  for (;;) {
    char reply = read_reply_or_exit(dialogue);
    if (reply == kEsc) abort_exit(dialogue);
    if (reply == 'C' || reply == 'c') return;
  }
}

bool hide_typing(Dialogue& dialogue) {
  // Piped input has no echo to turn off, so the flag is left alone and a later show_typing has
  // nothing to undo.
  if (!platform::input_is_terminal()) return false;
  dialogue.typing_hidden = platform::set_input_echo(false);
  return dialogue.typing_hidden;
}

void show_typing(Dialogue& dialogue) {
  if (!dialogue.typing_hidden) return;
  platform::set_input_echo(true);
  dialogue.typing_hidden = false;
}

// std::exit runs no destructors of local objects in the calling functions, so the echo has to be
// put back here, before it.
void abort_exit(Dialogue& dialogue) {
  show_typing(dialogue);
  platform::flush_keyboard();
  std::printf("\nAborted by user.\n");
  std::exit(kExitDone);
}

void screen_break() { std::printf("\n\n\n\n\n"); }

bool report_step(StepResult result, const char* label) {
  if (result == 0) return false;
  std::printf("Errors %s: %u\n", label, static_cast<unsigned>(result));
  return true;
}

void report_step_or_exit(StepResult result, const char* label) {
  if (report_step(result, label)) std::exit(kExitStepFailed);
}

// The initializer saves the action in force before the body replaces it, so objects of this class
// can nest: an inner one puts back the fail action, the outer one what preceded it.
CriticalErrorsFail::CriticalErrorsFail() : saved_action_(platform::critical_error_action()) {
  platform::set_critical_error_action(kCriticalErrorFail);
}

CriticalErrorsFail::~CriticalErrorsFail() { platform::set_critical_error_action(saved_action_); }

void host_hint(const std::string& text) {
  std::fflush(stdout);
  std::fprintf(stderr, "%s\n", text.c_str());
}

void enter_hint(const char* text) {
  if (platform::input_is_terminal()) host_hint(text);
}

std::string host_reason(const char* dos_name, int error) {
  std::string text = dos_name;
  platform::Resolved resolved;
  if (platform::resolve_path(dos_name, &resolved) == 0) text += " (" + resolved.host_path + ")";
  text += std::string(": ") + std::strerror(error) + ".";
  // Takes the drive from the name when its second character is a colon: C:\USR gives C, while \USR
  // gives the current drive. Testing the first character for zero keeps an empty name from being
  // read past its end.
  int letter = dos_name[0] != '\0' && dos_name[1] == ':' ? dos_name[0] : platform::current_drive();
  std::string trouble = platform::drive_trouble(letter);
  if (!trouble.empty()) text += "\n" + trouble;
  return text;
}

void print_lines(const char* const* lines, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) std::printf("%s\n", lines[i]);
}

}  // namespace installer
