// Host permissions that DOS has no word for.
#ifndef CORVANE_PLATFORM_PERMISSIONS_H
#define CORVANE_PLATFORM_PERMISSIONS_H

namespace dos {

// Makes a file readable and writable by its owner only (a file holding a
// secret, such as a logon script with a password). 0, or -1 with errno.
int restrict_to_owner(const char* path);

}  // namespace dos

#endif
