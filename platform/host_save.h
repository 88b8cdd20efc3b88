// Saving bytes a reader chose to keep at a path of the host, as the user
// typed it: absolute, or relative to the folder the program was started
// in (its working folder).
#ifndef CORVANE_PLATFORM_HOST_SAVE_H
#define CORVANE_PLATFORM_HOST_SAVE_H

#include <string>
#include <string_view>

namespace dos {

// The absolute form of a host path, without reading the disk: relative
// paths are taken from the working folder.
std::string absolute_host_path(const std::string& path);

// True when the host path names a directory.
bool is_host_directory(const std::string& path);

// Writes `bytes` to a new file at the host path (made exclusively, no
// symbolic link followed). With `replace`, a file already there is
// replaced whole (the bytes written beside it, then renamed over it);
// without, it is left alone and errno is EEXIST. 0 with the absolute
// path in *written, or -1 with errno.
int save_host_file(const std::string& path, std::string_view bytes, bool replace,
                   std::string* written);

// The host folder this process was started in ("" when it is gone).
std::string host_working_dir();

// Appends the bytes to a host file, made (readable and writable by the
// user, within the umask) when missing. 0, or -1 with errno.
int append_host_file(const std::string& host_path, std::string_view bytes);

// The whole of a host file (a configuration file of the user's). 0, or -1
// with errno (ENOENT: there is none).
int read_host_file(const std::string& host_path, std::string* text);

}  // namespace dos

#endif
