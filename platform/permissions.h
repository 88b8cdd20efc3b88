// Handles host permissions that DOS has no word for.
#ifndef CORVANE_PLATFORM_PERMISSIONS_H
#define CORVANE_PLATFORM_PERMISSIONS_H

namespace platform {

// Makes a file readable and writable by its owner only (a file holding a
// secret, such as a logon script with a password). Returns 0, or -1 with errno.
int restrict_to_owner(const char* path);

// Creates a new, empty file that is readable and writable by its owner only
// from its first moment, so that a secret written into it is never readable by
// others. Returns -1 (errno 13) when the name exists.
int create_owner_only(const char* path);

// Checks what the host lets this process do in a folder (a DOS path), so that a
// program can say why it cannot work there before it tries. Returns 0 when it
// is a folder this process may list and open files in (and, with `write`, make
// and remove files in); otherwise -1 with errno ENOENT when it is not there (or
// its drive is not listed), ENOTDIR when it is a file, EACCES when its
// permissions or those of a folder above it forbid it, and EROFS when it lies
// on a file system mounted read-only.
int folder_access(const char* path, bool write);

// Returns the permission bits of a host file (such as 0600), or -1 with errno:
// a file that holds secrets must not be readable by others.
int host_file_mode(const char* host_path);

}  // namespace platform

#endif
