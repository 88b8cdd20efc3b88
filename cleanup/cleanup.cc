#include "cleanup/cleanup.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/dos.h"
#include "shared/home_files.h"
#include "shared/home_lock.h"
#include "shared/text_utils.h"

namespace cleanup {
namespace {

constexpr char kJoinFormat[] = "%s%s";
constexpr char kMoveRecord[] = "From: %s\n  To: %s\n\n";
constexpr char kRemoveRecord[] = "Remove: %s\n";
constexpr char kTooLongRecord[] = "ERROR: Path too long, left in place: %s%s.\n";
constexpr char kSessionCapture[] = "SESSION.QVF";
constexpr char kNoNewDirRecord[] = "ERROR: Could not open: %s.\n";

// The search finds only ordinary files, so hidden and system files and
// directories stay.
constexpr std::uint8_t kSearchAttributes = platform::kAttrArchive;

// Joins directory and name into a 66-byte path buffer, upper-cased. Returns
// false, with the buffer unusable, when the path is longer than 65 characters,
// because a cut path would name another file.
bool make_path(char (&out)[kPathMax + 1], const char* dir, const char* name) {
  int length = std::snprintf(out, sizeof out, kJoinFormat, dir, name);
  if (length < 0 || length > kPathMax) return false;
  shared::upper_case(out);
  return true;
}

void report_too_long(const char* dir, const char* name) { std::printf(kTooLongRecord, dir, name); }

// Returns a DOS path with its host path beside it, for the hints on standard
// error.
std::string with_host(const std::string& dos_path) {
  platform::Resolved resolved;
  if (platform::resolve_path(dos_path.c_str(), &resolved) != 0) return dos_path;
  return dos_path + " (" + resolved.host_path + ")";
}

bool is_directory(const std::string& path) {
  platform::FileStatus status;
  return platform::file_status(path.c_str(), &status) == 0 &&
         (status.attributes & platform::kAttrDirectory) != 0;
}

// Says on standard error why a capture stayed in TRNEW and what mends it,
// because the user at the host has to act on a host folder or file.
void explain_stay(const CleanDirs& dirs, const char* source, const char* target, int error) {
  std::string old_dir = dirs.old_dir;
  old_dir.pop_back();
  platform::FileStatus status;
  std::string why;
  if (!is_directory(old_dir)) {
    why = "the archive folder " + with_host(old_dir) + " is not there: make it";
  } else if (platform::file_status(target, &status) == 0 &&
             (status.attributes & platform::kAttrDirectory) != 0) {
    why = with_host(target) + " is a directory: move it away";
  } else if (platform::file_status(target, &status) == 0 &&
             (status.attributes & platform::kAttrReadOnly) != 0) {
    why = with_host(target) + " is read-only: make it writable (chmod u+w) or move it away";
  } else {
    why = "it cannot be moved to " + with_host(target) + ": " + std::strerror(error);
  }
  std::fflush(stdout);
  std::fprintf(stderr, "trclean: %s stays in TRNEW: %s, then run trclean or tarvo again.\n", source,
               why.c_str());
}

// Deletes the target, then renames the source onto it. True when the source is
// gone from TRNEW; otherwise the capture is named.
bool move_file(const CleanDirs& dirs, const char* source, const char* target) {
  std::printf(kMoveRecord, source, target);
  platform::remove_file(target);
  if (platform::rename_file(source, target) == 0) return true;
  int error = errno;
  std::printf(kNotArchivedText, source);
  explain_stay(dirs, source, target, error);
  errno = error;
  return false;
}

}  // namespace

void LeftInPlace::add(const std::string& path, int error) {
  if (paths.empty()) first_error = error;
  paths.push_back(path);
}

void make_clean_dirs(const char* home, CleanDirs* dirs) {
  const std::string new_dir = shared::dos_join(home, shared::kNewDir) + '\\';
  const std::string old_dir = shared::dos_join(home, shared::kOldDir) + '\\';
  std::snprintf(dirs->new_dir, sizeof dirs->new_dir, "%s", new_dir.c_str());
  std::snprintf(dirs->old_dir, sizeof dirs->old_dir, "%s", old_dir.c_str());
  shared::upper_case(dirs->new_dir);
  shared::upper_case(dirs->old_dir);
}

void move_matching(const CleanDirs& dirs, const char* pattern, LeftInPlace* left) {
  char search[kPatternBufferSize];
  std::snprintf(search, sizeof search, kJoinFormat, dirs.new_dir, pattern);
  platform::DirectorySearch finder;
  platform::FoundFile found;
  for (bool more = finder.find_first(search, kSearchAttributes, &found); more;
       more = finder.find_next(&found)) {
    char source[kPathMax + 1];
    char target[kPathMax + 1];
    const char* name = found.name.c_str();
    if (!make_path(source, dirs.new_dir, name) || !make_path(target, dirs.old_dir, name)) {
      report_too_long(dirs.new_dir, name);
      left->add(std::string(dirs.new_dir) + name, -1);
      continue;
    }
    if (!move_file(dirs, source, target)) left->add(source, errno);
  }
}

bool keep_session_capture(const CleanDirs& dirs, LeftInPlace* left) {
  char source[kPathMax + 1];
  char target[kPathMax + 1];
  if (!make_path(source, dirs.new_dir, kSessionCapture) ||
      !make_path(target, dirs.old_dir, shared::kRecoverName)) {
    char wide[kPatternBufferSize + sizeof kSessionCapture];
    std::snprintf(wide, sizeof wide, kJoinFormat, dirs.new_dir, kSessionCapture);
    if (!platform::path_exists(wide)) return true;
    report_too_long(dirs.new_dir, kSessionCapture);
    left->add(wide, -1);
    return false;
  }
  if (!platform::path_exists(source)) return true;
  if (move_file(dirs, source, target)) return true;
  left->add(source, errno);
  return false;
}

void remove_matching(const CleanDirs& dirs, const char* pattern, const char* keep) {
  char search[kPatternBufferSize];
  std::snprintf(search, sizeof search, kJoinFormat, dirs.new_dir, pattern);
  platform::DirectorySearch finder;
  platform::FoundFile found;
  for (bool more = finder.find_first(search, kSearchAttributes, &found); more;
       more = finder.find_next(&found)) {
    if (keep != nullptr && shared::upper(found.name) == keep) continue;
    char path[kPathMax + 1];
    if (!make_path(path, dirs.new_dir, found.name.c_str())) {
      report_too_long(dirs.new_dir, found.name.c_str());
      continue;
    }
    std::printf(kRemoveRecord, path);
    platform::remove_file(path);
  }
}

shared::ToolStatus clean_up(const char* home) {
  CleanDirs dirs;
  make_clean_dirs(home, &dirs);
  // Without TRNEW, TRDIR names no home of the kit, so the run says so rather
  // than ending as if there had been nothing to do.
  char new_dir[sizeof dirs.new_dir];
  std::snprintf(new_dir, sizeof new_dir, "%s", dirs.new_dir);
  if (std::size_t length = std::strlen(new_dir); length > 0) new_dir[length - 1] = '\0';
  platform::FileStatus status;
  if (platform::file_status(new_dir, &status) != 0 ||
      (status.attributes & platform::kAttrDirectory) == 0) {
    std::printf(kNoNewDirRecord, new_dir);
    return {};
  }
  LeftInPlace left;
  move_matching(dirs, "*.TXT", &left);
  move_matching(dirs, "*.??$", &left);
  // This step comes before the QV files go: the filtered session capture is the
  // only copy of what the session kept, so it stays while it cannot be kept.
  bool kept = keep_session_capture(dirs, &left);
  remove_matching(dirs, "*.QV*", kept ? nullptr : kSessionCapture);
  if (left.paths.empty()) return {};
  return {kStatusNotArchived, static_cast<short>(left.first_error)};
}

}  // namespace cleanup
