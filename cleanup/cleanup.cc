#include "cleanup/cleanup.h"

#include <cstdio>
#include <cstring>

#include "platform/dos.h"
#include "shared/text_utils.h"

namespace cleanup {
namespace {

constexpr char kNewDirFormat[] = "%s%cTRNEW%c";
constexpr char kOldDirFormat[] = "%s%cTROLD%c";
constexpr char kJoinFormat[] = "%s%s";
constexpr char kMoveRecord[] = "From: %s\n  To: %s\n\n";
constexpr char kRemoveRecord[] = "Remove: %s\n";
constexpr char kTooLongRecord[] = "ERROR: Path too long, left in place: %s%s.\n";
constexpr char kSessionCapture[] = "SESSION.QVF";
constexpr char kNoNewDirRecord[] = "ERROR: Could not open: %s.\n";
constexpr char kRecoverFile[] = "RECOVER.TXT";

// Only ordinary files: hidden and system files and directories stay.
constexpr std::uint8_t kSearchAttributes = dos::kAttrArchive;

// Joins directory and name into a 66-byte path buffer, upper-cased. False,
// with the buffer unusable, when the path is longer than 65 characters: a
// cut path would name another file.
bool make_path(char (&out)[kPathMax + 1], const char* dir, const char* name) {
  int length = std::snprintf(out, sizeof out, kJoinFormat, dir, name);
  if (length < 0 || length > kPathMax) return false;
  text::upper_case(out);
  return true;
}

void report_too_long(const char* dir, const char* name) { std::printf(kTooLongRecord, dir, name); }

// Deletes the target, then renames the source onto it; neither result
// counts, as on DOS.
void move_file(const char* source, const char* target) {
  std::printf(kMoveRecord, source, target);
  dos::remove_file(target);
  dos::rename_file(source, target);
}

}  // namespace

void make_clean_dirs(const char* home, CleanDirs* dirs) {
  std::snprintf(dirs->new_dir, sizeof dirs->new_dir, kNewDirFormat, home, '\\', '\\');
  std::snprintf(dirs->old_dir, sizeof dirs->old_dir, kOldDirFormat, home, '\\', '\\');
  text::upper_case(dirs->new_dir);
  text::upper_case(dirs->old_dir);
}

void move_matching(const CleanDirs& dirs, const char* pattern) {
  char search[kPatternBufferSize];
  std::snprintf(search, sizeof search, kJoinFormat, dirs.new_dir, pattern);
  dos::DirectorySearch finder;
  dos::FoundFile found;
  for (bool more = finder.find_first(search, kSearchAttributes, &found); more;
       more = finder.find_next(&found)) {
    char source[kPathMax + 1];
    char target[kPathMax + 1];
    const char* name = found.name.c_str();
    if (!make_path(source, dirs.new_dir, name) || !make_path(target, dirs.old_dir, name)) {
      report_too_long(dirs.new_dir, name);
      continue;
    }
    move_file(source, target);
  }
}

void keep_session_capture(const CleanDirs& dirs) {
  char source[kPathMax + 1];
  char target[kPathMax + 1];
  if (!make_path(source, dirs.new_dir, kSessionCapture) ||
      !make_path(target, dirs.old_dir, kRecoverFile)) {
    char wide[kPatternBufferSize + sizeof kSessionCapture];
    std::snprintf(wide, sizeof wide, kJoinFormat, dirs.new_dir, kSessionCapture);
    if (dos::path_exists(wide)) report_too_long(dirs.new_dir, kSessionCapture);
    return;
  }
  if (!dos::path_exists(source)) return;
  move_file(source, target);
}

void remove_matching(const CleanDirs& dirs, const char* pattern) {
  char search[kPatternBufferSize];
  std::snprintf(search, sizeof search, kJoinFormat, dirs.new_dir, pattern);
  dos::DirectorySearch finder;
  dos::FoundFile found;
  for (bool more = finder.find_first(search, kSearchAttributes, &found); more;
       more = finder.find_next(&found)) {
    char path[kPathMax + 1];
    if (!make_path(path, dirs.new_dir, found.name.c_str())) {
      report_too_long(dirs.new_dir, found.name.c_str());
      continue;
    }
    std::printf(kRemoveRecord, path);
    dos::remove_file(path);
  }
}

void clean_up(const char* home) {
  CleanDirs dirs;
  make_clean_dirs(home, &dirs);
  // Without TRNEW, TRDIR names no home of the kit: say so rather than
  // end as if there had been nothing to do.
  char new_dir[sizeof dirs.new_dir];
  std::snprintf(new_dir, sizeof new_dir, "%s", dirs.new_dir);
  if (std::size_t length = std::strlen(new_dir); length > 0) new_dir[length - 1] = '\0';
  dos::FileStatus status;
  if (dos::file_status(new_dir, &status) != 0 || (status.attributes & dos::kAttrDirectory) == 0) {
    std::printf(kNoNewDirRecord, new_dir);
    return;
  }
  move_matching(dirs, "*.TXT");
  move_matching(dirs, "*.??$");
  // Before the QV files go: the filtered session capture is the only copy
  // of what the session kept.
  keep_session_capture(dirs);
  remove_matching(dirs, "*.QV*");
}

}  // namespace cleanup
