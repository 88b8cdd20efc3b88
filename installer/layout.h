// Declares the directory tree, the place of the communications program on the
// user's PATH, and the copy of the distribution files.
#ifndef CORVANE_INSTALLER_LAYOUT_H
#define CORVANE_INSTALLER_LAYOUT_H

#include <cstddef>
#include <span>
#include <string_view>

#include "installer/dialogue.h"
#include "installer/settings.h"
#include "shared/home_files.h"

namespace installer {

// Lists the five directories in the order they are made, each as home_name's
// `sub`; null stands for the home directory itself.
constexpr int kDirectoryCount = 5;
constexpr const char* kDirectories[kDirectoryCount] = {nullptr, shared::kNewDir, shared::kOldDir,
                                                       shared::kSupportDir, shared::kToolsDir};

// Result of make_directory for a directory that cannot be made.
constexpr StepResult kDirectoryFailed = 2;

// Makes one directory of the table and reports "Installed.", "Already Exists."
// or "Could not install.". Returns 0, or 2.
StepResult make_directory(const InstallSettings& settings, const char* sub);

// Makes all five directories and returns the sum of their results.
StepResult make_directories(const InstallSettings& settings);

enum class FileKind { kMissing, kFile, kDirectory };

// Says what a name is: a name with '?' or '*', or one that cannot be found, is
// missing; a directory is a directory; anything else is a file.
FileKind file_kind(const char* name);

// Where a distribution file goes.
enum class Place { kCommDir, kTools, kSupport };

struct DistributionFile {
  const char* name;
  Place place;
  const char* label;  // the diskette that holds it
};

// Lists the distribution in the order it is copied: the programs (the
// communications program first), then the support files, which are the data
// files the kit ships.
constexpr int kDistributionCount = 26;
extern const DistributionFile kDistribution[kDistributionCount];

// Composes a row's destination into `out` (kNameBuffer bytes). Row 0, the
// communications program, goes to the settings' comm_dir.
const char* destination_name(const InstallSettings& settings, const DistributionFile& row,
                             char* out);

// Holds the directories of PATH (DOS style, with ';' between them) that
// pick_path_dir_or_exit lists.
constexpr std::size_t kPathDirsMax = 50;
struct PathDirs {
  char dirs[kPathDirsMax][kPathValueMax + 1];
  std::size_t count = 0;
};

// Splits a PATH value into `path`. Empty pieces give no entry, only the first
// 129 characters count (a piece that runs past them is left out, so that no
// name is listed cut), and at most 50 entries are kept. Returns their number.
std::size_t split_path_value(const char* value, PathDirs& path);

// True for a PATH in DOS form, as a DOS-style parent passes it: it holds a ';'
// or begins with a drive letter and a colon. Any other PATH is the host's own,
// with ':' between host folders.
bool is_dos_path_value(const char* value);

// Splits the host's own PATH at ':' into `path`, each folder as the DOS path it
// has under the drive table. Folders outside every drive, relative ones and
// those too long for an entry are left out. At most 50 entries are kept.
// Returns their number.
std::size_t split_host_path_value(const char* value, PathDirs& path);

// pick_path_dir_or_exit's result when no directory of the host's PATH lies on a
// drive.
constexpr int kNoPathDirOnADrive = -3;

// Returns the leading decimal number of a reply line (blanks and a sign are
// allowed), or 0 when there is none.
long leading_number(const char* line);

// Lists the PATH directories into `path` and asks for one. Returns its
// index, -1 when there is no PATH, -2 when the user picks none at the last
// prompt, a negative index for a 0 or negative pick at a page prompt, or
// kNoPathDirOnADrive (after saying so) when none of the host's PATH is on
// a drive.
int pick_path_dir_or_exit(Dialogue& dialogue, const char* value, PathDirs& path);

// Asks where TARVO.EXE goes (a PATH directory or TRTOOLS) and sets the
// settings' comm_dir; an abort ends the installer.
void choose_comm_dir_or_exit(Dialogue& dialogue, InstallSettings& settings);

// Results of copy_file; each one indexes copy_message.
enum CopyResult {
  kCopyOk = 0,
  kCopyOpenSource = 1,
  kCopyOpenDestination = 2,
  kCopyNoMemory = 3,
  kCopyWrite = 4,
  kCopyCloseSource = 5,
  kCopyCloseDestination = 6,
  kCopyQualify = 7,
  kCopyToItself = 8,
  kCopyRead = 9,
};
const char* copy_message(int result);

// Size of the buffer that the installer moves the files through.
constexpr std::size_t kTransferBufferSize = 32768;

// Copies a file byte for byte through `buffer`; when the buffer is empty, it
// allocates its own for the copy. It refuses to copy a file onto itself before
// it opens anything. Returns a CopyResult, and errno tells the system's reason.
int copy_file(const char* source, const char* destination, std::span<char> buffer);

// True when the file holds exactly `bytes` (and can be read whole).
bool file_holds(const char* name, std::string_view bytes);

// True when two files hold the same bytes (and both can be read whole).
bool same_file_bytes(const char* first, const char* second);

// Returns once the source file is present, asking for the diskette with
// that label in the source drive as long as it is not.
void wait_for_source_or_exit(Dialogue& dialogue, char source_drive, const char* source,
                             const char* label);

// Copies the 26 distribution files into place through `buffer`. With `ask`, an
// existing destination is replaced only when the user agrees, or when it holds
// the bytes of a source that is there already. Every failure ends the installer
// (3 for a destination that is a directory, 2 for a failed copy), so the result
// is 0.
StepResult copy_distribution_or_exit(Dialogue& dialogue, const InstallSettings& settings,
                                     std::span<char> buffer, bool ask);

}  // namespace installer

#endif
