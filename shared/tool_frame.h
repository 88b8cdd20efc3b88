// Sets up the frame every tool runs in: the program name for the status line,
// break keys counted and never acted on, critical errors answered without a
// prompt, the home directory from TRDIR, and the tool's end.
//
// A tool's exit code is always 0, except 55 when TRDIR is missing (or too
// long to hold); a failure shows only as one status line on standard
// output, "TRSYSERROR,<name>,<code>,<second>", always the last thing the
// tool prints.
#ifndef CORVANE_SHARED_TOOL_FRAME_H
#define CORVANE_SHARED_TOOL_FRAME_H

#include <string>
#include <string_view>

namespace shared {

// This is the longest home directory (TRDIR) the tools hold.
constexpr int kHomeMax = 65;
constexpr int kMissingHomeExit = 55;

// These are the shared error texts, printed with printf on standard output.
inline constexpr const char kErrorText[] = "ERROR: %s.\n";
inline constexpr const char kCouldNotOpenText[] = "ERROR: Could not open: %s.\n";
inline constexpr const char kWritingToText[] = "ERROR: Writing to: %s.\n";
inline constexpr const char kReadingFromText[] = "ERROR: Reading from: %s.\n";
inline constexpr const char kOutOfDiskSpace[] = "Out of disk space";
inline constexpr const char kAddJoinedFailed[] = "Add JOINED record failed";
inline constexpr const char kInvalidMessageFile[] = "Invalid message file format";
// Names a file whose text goes on after its end-of-file mark (text reads stop
// at the mark), for the tools that would otherwise pass it over.
inline constexpr const char kTextAfterEndMarkText[] =
    "ERROR: Text after an end-of-file mark not indexed: %s.\n";

// This is the errno of a write that failed because the disk is full.
constexpr int kDiskFullErrno = 28;

// Prints the error line of a failed write, as every tool gives it: "Out of disk
// space" when errno says the disk is full (and then returns true), else
// "Writing to:" and the file, or nothing for a null path. errno is kept.
bool report_write_failure(const char* path);

// Registers the program name (not copied; it may be null), switches break
// checking off, installs the critical-error and Ctrl-C handlers and hooks the
// Ctrl-Break key. A tool started by hand says the drive table's notes
// (tell_drive_table_notes); one started by TARVO's cycle (TRLOCK set) leaves
// them to TARVO, which said them once for the whole cycle.
void start_frame(const char* program_name);

// Says on standard error, once per process, what platform::drive_table_notes finds:
// a TRDRIVES without a valid entry, or the environment's table winning over the
// configuration file's. Standard output is left as the program's design has it.
void tell_drive_table_notes();

// Puts break checking and the break keys' earlier handling back. Before
// start_frame it changes nothing.
void restore_frame();

// HomeSetting holds what TRDIR says. read_home_setting reads it without
// ending the program; it is the one lookup of the home that the tools
// (through locate_home), TARVO and its reader share.
struct HomeSetting {
  bool set = false;   // TRDIR is set, in the environment or a configuration file
  std::string value;  // its text as set, which may be empty
  std::string home;   // its one form (normal_home)

  // This is true when the home is longer than the kHomeMax characters the tools
  // hold.
  bool too_long() const { return home.size() > static_cast<std::size_t>(kHomeMax); }
};
HomeSetting read_home_setting();

// Returns the home directory from TRDIR, read once and written in its one form
// (normal_home), and forms the joined path on every call. It ends the program
// with exit code 55 when TRDIR is missing (after the "Could not locate" text)
// or longer than kHomeMax characters (after a message naming the limit).
const char* locate_home();

// Prints the host hint that follows the missing-home text on standard error:
// what TRDIR is and where it may be set (the environment, the configuration
// files).
std::string missing_home_hint();

// Writes a home directory in its one form, so that every spelling of one folder
// gives the same home text, and so the same topic file paths and JOINED.TXT
// lines. '/' is written as '\', runs of separators become one, letters are
// upper case, and a drive without a separator after its colon is taken from its
// root ("C:CORVANE" is C:\CORVANE, because a shell ate the backslash, and TRDIR
// names one folder wherever a program starts). No separator stays at the end
// except the root's.
std::string normal_home(std::string_view value);

// Ends the tool, on success as on failure: it prints the status line
// unless code is 0, restores the frame and exits with code 0, which flushes
// the open streams.
[[noreturn]] void end_with_status(unsigned short code, short second);

// With -1 this reads DOS's break checking flag (0 or 1); 0 or 1 sets it and
// returns -1.
int break_checking(int value);

// Hooks and unhooks the Ctrl-Break key (which is counted while hooked).
void hook_break_key();
void unhook_break_key();

// Returns the number of Ctrl-C and Ctrl-Break presses since the frame started.
unsigned short break_count();

// Returns the joined path (home, '\', JOINED.TXT), or null before locate_home.
const char* joined_path();

// Forgets the home directory and joined path, so that a test can locate a
// new home in the same process.
void reset_home_for_test();

}  // namespace shared

#endif
