/*
 * Builds one list of paths from the home directories and the names of each capture kind, then asks
 * for the status of each in turn and returns the first that is a directory. The list is made
 * afresh on each call, and nothing on disk is changed. A file left out of the list is not checked.
 */
#include "session/cycle_files.h"

#include <vector>

#include "platform/dos.h"
#include "session/capture_kind.h"
#include "session/cycle_journal.h"
#include "session/intake.h"
#include "session/report.h"
#include "shared/home_files.h"
#include "shared/paths.h"

namespace session {
namespace {

std::vector<std::string> cycle_file_paths(const HomePaths& paths) {
  const std::string old_dir = dos_join(paths.home, shared::kOldDir);
  std::vector<std::string> files;
  for (int k = 0; k < kCaptureKindCount; ++k) {
    const std::string capture = dos_join(paths.new_dir, capture_file_name(CaptureKind(k)));
    files.push_back(capture);
    files.push_back(intake_work_name(capture));
    // Keeps the last dot, because the extensions are appended without one: a capture ending in A.B
    // gives a base ending in "A.".
    const std::string base = capture.substr(0, capture.rfind('.') + 1);
    for (const char* extension :
         {shared::kFilteredExtension, shared::kIndexExtension, shared::kUpdatedListExtension}) {
      files.push_back(base + extension);
    }
    files.push_back(dos_join(old_dir, capture_file_name(CaptureKind(k))));
  }
  files.push_back(dos_join(paths.new_dir, shared::kCheckReportName));
  // TRCLEAN keeps the filtered session log under this name.
  files.push_back(dos_join(old_dir, shared::kRecoverName));
  for (const char* name :
       {shared::kJoinedName, shared::kNewMessLog, shared::kMissingName, shared::kCycleJournalName,
        shared::kCycleLogName, shared::kCycleLogWork}) {
    files.push_back(dos_join(paths.home, name));
  }
  return files;
}

}  // namespace

std::string directory_in_place_of_a_file(const HomePaths& paths) {
  for (const std::string& file : cycle_file_paths(paths)) {
    platform::FileStatus status;
    // A path whose status cannot be had, such as a file not made yet, is passed over.
    if (platform::file_status(file.c_str(), &status) == 0 &&
        (status.attributes & platform::kAttrDirectory) != 0) {
      return file;
    }
  }
  return {};
}

}  // namespace session
