// Files the user names by a host path (a message saved where the user's
// shell would put it), beside the DOS paths of the rest of the kit.
#ifndef CORVANE_PLATFORM_HOST_SAVE_H
#define CORVANE_PLATFORM_HOST_SAVE_H

#include <string>
#include <string_view>

namespace dos {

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
