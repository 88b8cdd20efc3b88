// Runs an editor on the terminal: the text is written to a private temporary
// file, the user's editor is run over it through the shell, and the file is
// read back.
#include "platform/child_posix.h"
#include "platform/process.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

namespace platform {
namespace {

constexpr char kDefaultTemporaryFolder[] = "/tmp";
constexpr char kNamePattern[] = "/corvane-reply-XXXXXX";

// Owns the temporary file and removes it on every way out.
class TemporaryFile {
 public:
  TemporaryFile() = default;
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  ~TemporaryFile() {
    if (!path_.empty()) ::unlink(path_.c_str());
  }
  // Makes the file, readable and writable by its owner alone (mkstemp's mode).
  // Returns the open descriptor, or -1 with errno.
  int make() {
    const char* folder = std::getenv("TMPDIR");
    std::string pattern = folder != nullptr && folder[0] == '/' ? folder : kDefaultTemporaryFolder;
    pattern += kNamePattern;
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd >= 0) path_ = name.data();
    return fd;
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

int write_all(int fd, const std::string& text) {
  for (std::size_t done = 0; done < text.size();) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return -1;
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

// Opens the file that is under the path now: an editor may have written a new
// one and renamed it into the place of the one it was given.
int read_back(const std::string& path, std::string* text) {
  internal::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return -1;
  std::string bytes;
  char block[1 << 14];
  for (;;) {
    ssize_t n = ::read(fd.get(), block, sizeof block);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    bytes.append(block, static_cast<std::size_t>(n));
  }
  *text = std::move(bytes);
  return 0;
}

}  // namespace

int edit_on_terminal(const std::string& editor, std::string* text, int* exit_code) {
  TemporaryFile file;
  {
    internal::UniqueFd fd(file.make());
    if (!fd || write_all(fd.get(), *text) != 0) return -1;
  }
  internal::ChildRun run;
  run.host_path = "/bin/sh";
  // The path is the shell's first argument, never part of the command line it
  // reads, so no character of it can mean anything to the shell.
  run.args = {"sh", "-c", editor + " \"$1\"", "sh", file.path()};
  run.env = current_environment();
  run.parent_ignores_break_keys = true;
  run.default_signals = true;
  int code = -1;
  if (internal::run_child(run, &code) != 0) return -1;
  *exit_code = code;
  if (code == 0 && read_back(file.path(), text) != 0) return -1;
  return 0;
}

}  // namespace platform
