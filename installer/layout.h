// The directory tree, the place of the communications program on the
// user's PATH, and the copy of the distribution files.
#ifndef CORVANE_INSTALLER_LAYOUT_H
#define CORVANE_INSTALLER_LAYOUT_H

#include <cstddef>

#include "installer/settings.h"

namespace insttr {

// The five directories, in the order they are made; each format takes
// install_drive, install_dir, path_sep, path_sep.
constexpr int kDirectoryCount = 5;
extern const char* const kDirectoryFormats[kDirectoryCount];

// Result of make_directory for a directory that cannot be made.
constexpr StepResult kDirectoryFailed = 2;

// Composes a directory table row's name into `out` (kNameBuffer bytes).
const char* directory_name(const char* format, char* out);

// Makes one directory of the table (composed from `format`), reporting
// "Installed.", "Already Exists." or "Could not install.". 0, or 2.
StepResult make_directory(const char* format);

// Makes all five directories; the sum of their results.
StepResult make_directories();

enum class FileKind { missing, file, directory };

// What a name is: a name with '?' or '*', or one that cannot be found, is
// missing; a directory; anything else is a file.
FileKind file_kind(const char* name);

// Where a distribution file goes.
enum class Place { comm_dir, tools, support };

struct DistributionFile {
  const char* name;
  Place place;
  const char* label;  // the diskette that holds it
};

constexpr int kDistributionCount = 26;
extern const DistributionFile kDistribution[kDistributionCount];

// Composes a row's destination into `out` (kNameBuffer bytes); row 0, the
// communications program, goes where choose_comm_dir put it.
const char* destination_name(const DistributionFile& row, char* out);

// The directories of PATH (DOS style, ';' between them) that
// pick_path_dir lists.
constexpr std::size_t kPathDirsMax = 50;
constexpr std::size_t kPathValueMax = 129;
extern char path_dirs[kPathDirsMax][kPathValueMax + 1];
extern std::size_t path_dir_count;
// Index of the chosen directory, negative while none is chosen.
extern int path_choice;

// Splits a PATH value into path_dirs: empty pieces give no entry, only the
// first 129 characters count (a piece that runs past them is left out, so
// that no name is listed cut), and at most 50 entries are kept. Returns
// their number.
std::size_t split_path_value(const char* value);

// The leading decimal number of a reply line (blanks and a sign allowed),
// 0 when there is none.
long leading_number(const char* line);

// Lists the PATH directories and asks for one. Returns its index, -1 when
// there is no PATH, -2 when the user picks none at the last prompt, or a
// negative index for a 0 or negative pick at a page prompt.
int pick_path_dir(const char* value);

// Asks where TARVO.EXE goes (a PATH directory or TRTOOLS) and sets the
// communications program's destination; an abort ends the installer.
void choose_comm_dir();

// Sets the communications program's destination directory: a PATH
// directory, or null for TRTOOLS.
void set_comm_dir(const char* dir);

// Copy results of copy_file, indexing copy_message.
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

// The buffer copy_file moves data through (the installer hands over its
// own at start); copy_file never releases it. Null makes copy_file
// allocate one for each copy.
constexpr std::size_t kTransferBufferSize = 32768;
void set_transfer_buffer(char* buffer, std::size_t size);

// Copies a file byte for byte; refuses to copy a file onto itself before
// opening anything. Returns a CopyResult; errno tells the system's reason.
int copy_file(const char* source, const char* destination);

// Returns once the source file is present, asking for the diskette with
// that label as long as it is not.
void wait_for_source(const char* source, const char* label);

// Copies the 26 distribution files into place. With `ask`, an existing
// destination is only replaced when the user agrees. Every failure ends
// the installer (3 for a destination that is a directory, 2 for a failed
// copy); the result is 0.
StepResult copy_distribution(bool ask);

}  // namespace insttr

#endif
