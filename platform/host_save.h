// Saves bytes a reader chose to keep at a host path as the user typed it:
// absolute, or relative to the folder the program was started in (its working
// folder).
#ifndef CORVANE_PLATFORM_HOST_SAVE_H
#define CORVANE_PLATFORM_HOST_SAVE_H

#include <string>
#include <string_view>

namespace platform {

// Returns the absolute form of a host path without reading the disk; relative
// paths are taken from the working folder.
std::string absolute_host_path(const std::string& path);

// Returns true when the host path names a directory.
bool is_host_directory(const std::string& path);

// Writes `bytes` to a new file at the host path (made exclusively, following no
// symbolic link). With `replace`, a file already there is replaced whole (the
// bytes are written beside it, then renamed over it); without it, the file is
// left alone and errno is EEXIST. Returns 0 with the absolute path in *written,
// or -1 with errno.
int save_host_file(const std::string& path, std::string_view bytes, bool replace,
                   std::string* written);

// Returns the host folder this process was started in ("" when it is gone).
std::string host_working_dir();

// Appends the bytes to a host file, which is made (readable and writable by the
// user, within the umask) when missing. Returns 0, or -1 with errno.
int append_host_file(const std::string& host_path, std::string_view bytes);

// Reads the whole of a host file (a configuration file of the user's). Returns
// 0, or -1 with errno (ENOENT when there is none).
int read_host_file(const std::string& host_path, std::string* text);

}  // namespace platform

#endif
