// Edits AUTOEXEC.BAT: it gains the line that sets TRDIR, preceded by a REM line
// that announces it, and the previous file is kept as AUTOEXEC.BAK.
#ifndef CORVANE_INSTALLER_AUTOEXEC_H
#define CORVANE_INSTALLER_AUTOEXEC_H

#include <cstddef>

#include "installer/dialogue.h"
#include "installer/settings.h"
#include "platform/dos.h"

namespace installer {

// Lines are read and counted in parts of at most this many characters.
constexpr std::size_t kAutoexecPart = 128;

constexpr char kMarkerLine[] = "REM ** The following command was added or modified by INSTTR **\n";

// True when `word` occurs in `text`, letters compared without case.
bool contains_nocase(const char* text, const char* word);

// Writes "SET TRDIR=<home>\n" for the settings into `out`; kNameBuffer plus 16
// bytes is enough.
const char* trdir_line(const InstallSettings& settings, char* out, std::size_t size);

// Copies the open text stream `in` to `out`, putting the marker line and
// `trdir` before the first SET line that mentions QV, else before the first
// SET line, or after the second line of a file without SET lines; nothing
// is added when a SET line already sets TRDIR. A part that continues a long
// line is never an insertion point, and a last line without a line end
// gets one before lines are added after it. Returns 0, or -1 when a write
// failed.
int copy_with_trdir_line(platform::Stream& in, platform::Stream& out, const char* trdir);

// Prints the explanation and the question that the full run asks before
// it edits AUTOEXEC.BAT.
void print_autoexec_question(const InstallSettings& settings);

// Asks for the drive of AUTOEXEC.BAT and edits it. Returns 0, or 1 when the
// edit was abandoned (AUTOEXEC.BAT is then left as it was).
StepResult edit_autoexec_or_exit(Dialogue& dialogue, const InstallSettings& settings);

}  // namespace installer

#endif
