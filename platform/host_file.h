// This header is internal to the platform layer: it opens the host file behind
// a DOS path.
#ifndef CORVANE_PLATFORM_HOST_FILE_H
#define CORVANE_PLATFORM_HOST_FILE_H

#include "platform/drives.h"

struct stat;

namespace platform::internal {

// Works as resolve_path does, and also fills `status` with the host's stat of
// the path when `out->exists`, so that callers need no second stat.
int resolve_with_status(const char* path, Resolved* out, struct stat* status);

// Opens the host file for a DOS path and returns its descriptor, or -1 with
// errno. The DOS rules apply: names are found without regard to case, a new
// name is created in upper case (read-write, plus the host's execute bits
// within the umask for a .EXE or .COM name), write access to a read-only file
// is refused with errno 13 (root included), and a directory is refused with 13.
// `truncate` empties an existing file; `create` makes a missing one.
int open_dos_file(const char* path, bool read, bool write, bool create, bool truncate);

// Creates the file of a DOS path anew for writing (and reading with
// `read`): whatever file or symbolic link holds the name is removed first,
// never followed, and the new file is made exclusively, so that a work file
// is never written through a link planted in its place. A directory or a
// read-only file of that name is refused with errno 13.
int create_fresh_dos_file(const char* path, bool read);

}  // namespace platform::internal

#endif
