// Makes LOGON.TSC, the logon script of the communications program, from one of
// the two distribution templates, with the user's own data filled in.
#ifndef CORVANE_INSTALLER_LOGON_H
#define CORVANE_INSTALLER_LOGON_H

#include <cstddef>

#include "installer/dialogue.h"
#include "installer/settings.h"

namespace installer {

// Template lines are read in parts of this many characters, and an answer holds
// as many.
constexpr std::size_t kTemplatePart = 79;
constexpr std::size_t kAnswerMax = 79;
// A filled line: the template part and a whole answer.
constexpr std::size_t kFilledLine = kTemplatePart + kAnswerMax + 1;

constexpr int kFieldCount = 5;
constexpr int kUserIdRow = 3;

// Exit codes of a malformed template line.
constexpr int kMarkerNotClosed = 128;
constexpr int kNoFieldKeyword = 129;

struct LogonField {
  const char* keyword;      // compared case-sensitively
  const char* description;  // used in the questions
  bool secret;              // never shown, typed without echo on a terminal
};

// The five fields in table order.
extern const LogonField kLogonFields[kFieldCount];

// Holds the answers by field row; a field has "" while it has no answer. The
// answers live for the whole run.
struct LogonAnswers {
  char text[kFieldCount][kAnswerMax + 1] = {};
};

// Asks for one field's answer until the user confirms it. The password is
// typed without echo on a terminal and shown masked.
void ask_field_or_exit(Dialogue& dialogue, LogonAnswers& answers, int row);

// Fills the first field marker (@...@) of `line` with the answer of the first
// field whose keyword the line holds, and asks for that answer when it has none
// yet; the result goes into `out` (kFilledLine bytes). Returns 0, or
// kNoFieldKeyword or kMarkerNotClosed after printing its message; the caller
// then ends the installer with that code.
int fill_marker_or_exit(Dialogue& dialogue, LogonAnswers& answers, const char* line, char* out);

// Asks for the template and writes LOGON.TSC in TRSUPP from it. The file is
// readable and writable by its owner only, is always a new file put in the
// place of any older one, and is made once every answer is given. With
// `offer_keep`, an existing LOGON.TSC is kept when the user says so (then
// nothing is asked and no answer is given). Returns 0, or 1 when a file cannot
// be opened. A malformed template line ends the installer (128 or 129), and
// LOGON.TSC then holds the lines before it.
StepResult make_logon_script_or_exit(Dialogue& dialogue, const InstallSettings& settings,
                                     LogonAnswers& answers, bool offer_keep);

}  // namespace installer

#endif
