#include "installer/logon.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "installer/layout.h"
#include "platform/dos.h"
#include "shared/home_files.h"
#include "shared/text_utils.h"

namespace installer {

// The row number is also the index into LogonAnswers, and kUserIdRow names row 3, so rows cannot
// be reordered on their own. The first keyword found in a line wins, so no keyword should be part
// of another.
const LogonField kLogonFields[kFieldCount] = {
    {"VEQ's PHONE", "VEQ's telephone number", false},
    {"TYMNET'S PHONE", "Tymnet's telephone number", false},
    {"ACCESS ID", "your VEQ access ID", false},
    {"USER ID", "your VEQ user name", false},
    {"PASSWORD", "your VEQ password", true},
};

namespace {

// The new script is written under this name and then put in the place of
// LOGON.TSC, so an older script is never rewritten in place and the new one
// is owner-only before the first byte is written.
constexpr char kLogonScriptNew[] = "LOGON.$$$";

void mask(const char* text, char* out) {
  std::size_t n = std::strlen(text);
  std::memset(out, '*', n);
  out[n] = '\0';
}

}  // namespace

void ask_field_or_exit(Dialogue& dialogue, LogonAnswers& answers, int row) {
  const LogonField& field = kLogonFields[row];
  char* answer = answers.text[row];
  for (;;) {
    std::printf("Please enter %s: ", field.description);
    bool hidden = field.secret && hide_typing(dialogue);
    // This leaves room for one character more than an answer holds, so that a
    // longer one shows.
    char typed[kAnswerMax + 2];
    dialogue.secret_reply = field.secret;
    std::size_t length = read_line_or_exit(dialogue, typed, sizeof typed);
    dialogue.secret_reply = false;
    if (hidden) {
      show_typing(dialogue);
      std::printf("\n");  // the Enter key was not echoed either
    }
    if (length == 0) abort_exit(dialogue);
    if (length > kAnswerMax) {
      std::printf("The answer may be at most %u characters long.\n",
                  static_cast<unsigned>(kAnswerMax));
      continue;
    }
    shared::strip_trailing(typed, ' ');
    std::memcpy(answer, typed, std::strlen(typed) + 1);
    char masked[kAnswerMax + 1];
    const char* shown = answer;
    if (field.secret) {
      mask(answer, masked);
      shown = masked;
    }
    std::printf("Is this correct?\n\nPlease verify %s: %s\n\nY)es, N)o or <^C>", field.description,
                shown);
    char confirmed = ask_yes_no_or_exit(dialogue);
    std::printf("\n");
    if (confirmed == 'y') return;
  }
}

// The keyword is searched in the whole line, but the text replaced is what lies between the first
// two '@', both included. With the answer AB12, "SEND @USER ID@ NOW" becomes "SEND AB12 NOW".
// Later markers in the same line are copied as they are.
int fill_marker_or_exit(Dialogue& dialogue, LogonAnswers& answers, const char* line, char* out) {
  int row = 0;
  while (row < kFieldCount && std::strstr(line, kLogonFields[row].keyword) == nullptr) ++row;
  if (row == kFieldCount) {
    std::printf("Invalid script file!\nAborting installation.\n");
    return kNoFieldKeyword;
  }
  // Points into answers, so it shows the new text after ask_field_or_exit has filled the row.
  const char* answer = answers.text[row];
  if (answer[0] == '\0') ask_field_or_exit(dialogue, answers, row);
  const char* open = std::strchr(line, '@');
  const char* close = open ? std::strchr(open + 1, '@') : nullptr;
  if (close == nullptr) {
    std::printf("Invalid script file entry!\nAborting installation.\n");
    return kMarkerNotClosed;
  }
  // At least the two '@' drop out of the 79 characters, so the result with a full answer always
  // fits kFilledLine.
  std::snprintf(out, kFilledLine, "%.*s%s%s", static_cast<int>(open - line), line, answer,
                close + 1);
  return 0;
}

namespace {

// Asks whether the logon goes through Tymnet (T) or a direct line (D) until
// one of the two is given; Esc ends the installer.
char ask_line_kind_or_exit(Dialogue& dialogue) {
  std::printf(
      "\nCorvane comes with two command scripts to log-on to VEQ with.  There\nis a command script "
      "to log-on via Tymnet and to log-on via the direct\nlines.  Press <T> if you log-on via "
      "Tymnet, <D> if you log-on via a\ndirect line, or <^C> to abort installation.\n");
  enter_hint("Type T or D and press Enter.");
  std::printf("?: ");
  for (;;) {
    char reply = read_reply_or_exit(dialogue);
    if (reply == kEsc) abort_exit(dialogue);
    char choice = platform::upper_ascii(reply);
    if (choice == 'T' || choice == 'D') return choice;
  }
}

// Reads the template and fills each of its markers with the answer asked
// for. The lines up to a malformed marker are kept, and `malformed` gets
// its code. It returns 0, or -1 when the template cannot be opened.
int fill_template_or_exit(Dialogue& dialogue, LogonAnswers& answers, const char* template_name,
                          std::vector<std::string>* lines, int* malformed) {
  platform::Stream in;
  if (in.open(template_name, "r") != 0) return -1;
  char part[kTemplatePart + 1];
  char filled[kFilledLine];
  while (*malformed == 0 && in.gets(part, sizeof part) != nullptr) {
    const char* line = part;
    if (std::strchr(part, '@') != nullptr) {
      *malformed = fill_marker_or_exit(dialogue, answers, part, filled);
      line = filled;
    }
    if (*malformed == 0) lines->emplace_back(line);
  }
  in.close();
  return 0;
}

// Says where the new script is and how to edit it, then waits for C.
void say_script_made_or_exit(Dialogue& dialogue, const char* script_name) {
  std::printf("\nYou can now use LOGON.TSC to log-on to VEQ.\n");
  // Tarvo has no editor of its own, so any editor that keeps CR LF will do.
  std::printf("\nIf you need to edit LOGON.TSC, use a text editor that keeps its\n");
  platform::Resolved where;
  if (platform::resolve_path(script_name, &where) == 0) {
    std::printf("CR LF line ends (on this machine: %s).\n", where.host_path.c_str());
  } else {
    std::printf("CR LF line ends.\n");
  }
  wait_for_c_or_exit(dialogue);
}

}  // namespace

StepResult make_logon_script_or_exit(Dialogue& dialogue, const InstallSettings& settings,
                                     LogonAnswers& answers, bool offer_keep) {
  char script_name[kNameBuffer];
  home_name(settings, script_name, shared::kSupportDir, shared::kLogonScriptName);
  if (offer_keep && file_kind(script_name) == FileKind::kFile) {
    std::printf("\nThere is a logon script already: %s\nKeep it (N makes a new one)? Y)es or N)o\n",
                script_name);
    if (ask_yes_no_or_exit(dialogue) == 'y') {
      std::printf("Keeping %s.\n", script_name);
      return 0;
    }
  }
  char choice = ask_line_kind_or_exit(dialogue);
  std::printf(
      "\nThis program will now create tarvo scripts which are used to log-on\nto VEQ.  You will be "
      "prompted for items that need to be placed in the\nscript file.");
  const char* template_file = "LINEDIAL.TSC";
  if (choice == 'T') {
    template_file = "NETDIAL.TSC";
    std::printf("\nTymnet Selected\n");
  } else {
    std::printf("Direct Dial Selected\n");
  }
  std::printf("Creating %s.\nPlease stand by. . .\n\n", shared::kLogonScriptName);

  char template_name[kNameBuffer];
  char new_name[kNameBuffer];
  home_name(settings, template_name, shared::kSupportDir, template_file);
  home_name(settings, new_name, shared::kSupportDir, kLogonScriptNew);

  // Every answer is given before the new script is made, so that a run
  // ended at a question (Ctrl-C, an empty answer) leaves no file behind.
  std::vector<std::string> lines;
  int malformed = 0;
  if (fill_template_or_exit(dialogue, answers, template_name, &lines, &malformed) != 0) return 1;

  platform::remove_file(new_name);
  platform::Stream out;
  bool made = platform::create_owner_only(new_name) == 0 && out.open(new_name, "w") == 0;
  if (made && platform::restrict_to_owner(new_name) != 0) {
    out.close();
    platform::remove_file(new_name);
    made = false;
  }
  // A malformed template ends the installer with its own code in any case.
  if (!made && malformed != 0) std::exit(malformed);
  if (!made) return 1;
  for (const std::string& line : lines) out.puts(line.c_str());
  if (malformed != 0) {
    // The lines before the malformed one stay, as LOGON.TSC.
    out.close();
    platform::replace_file(new_name, script_name);
    std::exit(malformed);
  }
  bool written = !out.error();
  if (out.close() != 0 || !written || platform::replace_file(new_name, script_name) != 0) {
    platform::remove_file(new_name);
    return 1;
  }

  say_script_made_or_exit(dialogue, script_name);
  return 0;
}

}  // namespace installer
