// Host permissions that DOS has no word for.
#ifndef CORVANE_PLATFORM_PERMISSIONS_H
#define CORVANE_PLATFORM_PERMISSIONS_H

namespace dos {

// Makes a file readable and writable by its owner only (a file holding a
// secret, such as a logon script with a password). 0, or -1 with errno.
int restrict_to_owner(const char* path);

// Creates a new, empty file that is readable and writable by its owner only
// from its first moment, so that a secret written into it is never
// readable by others. -1 (errno 13) when the name exists.
int create_owner_only(const char* path);

}  // namespace dos

#endif
