// Maps drives and DOS paths to their host folders.
//
// A DOS path is "[X:]" followed by names separated by '\' or '/'. The drive
// table maps letters to host folders (TRDRIVES="C=/srv/c;A=/srv/a"; unset or
// empty means "C=/"). Each drive keeps its own current directory, as DOS
// does, and a path can never leave its drive's host folder: ".." at a
// drive's root stays at the root. Names are looked up without regard to
// case; a name that does not exist yet is created in upper case.
//
// Every operation that can fail returns 0 or a result, or -1 with errno set (2
// no such file, 13 access denied; an "invalid drive" (15, like ENODEV) is
// reported as ENOENT for file operations).
#ifndef CORVANE_PLATFORM_DRIVES_H
#define CORVANE_PLATFORM_DRIVES_H

#include <cstddef>
#include <string>

namespace platform {

// upper_ascii gives DOS's upper case: the letters a to z become A to Z, and
// every other byte stays as it is, whatever the locale.
constexpr char upper_ascii(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// This is the longest DOS path text the layer handles. DOS itself stops at
// 65/79, but the layer accepts longer host-style paths so that callers report
// their own limits.
constexpr std::size_t kMaxDosPath = 4096;

// (Re)loads the drive table from a TRDRIVES-style text and resets every
// drive's current directory; the current drive is chosen from the process's
// working directory as at start. A null text reads TRDRIVES. Returns 0, or
// -1 when the text lists no valid entry (the table is then "C=/").
int load_drive_table(const char* table_text = nullptr);

// Returns true when the drive table in force is the one a TRDRIVES lists, and
// false when it is C=/ alone because no TRDRIVES gave a valid entry (unset,
// empty or wholly invalid).
bool drive_table_listed();

// Returns what a user should be told about where the drive table comes from,
// one line per note, or nothing. It notes a TRDRIVES (the environment's, else
// the configuration file's) that is empty or lists no valid entry, so that C=/
// stands alone, and the environment's TRDRIVES winning over a configuration
// file's other table. The programs a user starts say this, not every tool of a
// cycle.
std::string drive_table_notes();

// Returns true when the letter (either case) is listed in the drive table.
bool drive_exists(int letter);

// Returns the host folder of a listed drive (without a trailing '/'; "/" for
// the root), or an empty string.
std::string drive_host_root(int letter);

// Returns the drive table in force as a TRDRIVES text: each listed letter in
// the order of its first listing, with its absolute host folder
// ("C=/srv/c;A=/a").
std::string drive_table_text();

// Finds the drive whose folder most closely holds a host path, and the DOS path
// the host path has on it ("X:\DIR\SUB", host case kept). Returns false when
// the path lies outside every drive. A relative path is taken from the working
// directory.
bool dos_path_of_host(const std::string& host_path, std::string* dos_path);

// Says why a drive cannot be used, as a hint to the user: either the drive
// table does not list the letter (with where the table came from and what it
// lists), or the drive's host folder is not there. Returns an empty text when
// the folder is there.
std::string drive_trouble(int letter);

// Returns the current drive, 'A'..'Z'.
int current_drive();

// Makes the drive current. Returns 0, or -1 (errno ENOENT) for a drive that is
// not listed.
int set_current_drive(int letter);

// Gives the current directory of a drive (0 = the current drive) as
// "X:\DIR\SUB" ("X:\" for the root), in the case the host names have. Returns
// 0, or -1 when the drive is not listed or the text does not fit `size`.
int get_current_dir(int drive, char* buf, std::size_t size);

// Changes the current directory of the path's drive (DOS chdir does not change
// the current drive). Returns 0 or -1 (ENOENT when it is missing or not a
// folder).
int change_dir(const char* path);

// Holds the result of resolving a DOS path.
struct Resolved {
  int drive = 0;          // 'A'..'Z'
  std::string dos_path;   // canonical "X:\DIR\NAME", host case where found
  std::string host_path;  // the host file system path
  bool exists = false;    // the whole path exists on the host
};

// Resolves a DOS path against the drive table and current directories:
// '.' and '..' are applied lexically (held at the root), each existing
// component is found without regard to case, and components that do not
// exist are taken in upper case. Returns 0, or -1 (errno ENOENT) for an
// empty path or a drive that is not listed.
int resolve_path(const char* path, Resolved* out);

// Canonicalises purely, for resolve_path: turns `path` into a drive letter and
// a list of components relative to the drive root, given the current drive and
// that drive's current directory components. It is exposed for tests. Returns
// 0, or -1 for an empty path.
int canonicalize_path(const char* path, int current_drive_letter,
                      const std::string& current_dir_of_drive, int* drive,
                      std::string* dir_from_root);

// Matches DOS's 8.3 wildcards: the pattern and the name are each split into
// name and extension at the last '.'; '*' covers the rest of its part, '?'
// matches one character, or none at the end of its part; case does not count.
bool match_8_3(const char* pattern, const char* name);

}  // namespace platform

#endif
