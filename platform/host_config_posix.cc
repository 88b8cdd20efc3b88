// Handles the configuration file on the host: its place by the XDG rules, its
// lines, and its replacement in one step.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "platform/host_config.h"

#ifndef CORVANE_SYSTEM_CONFIG
// A build that defines this macro itself overrides the path; otherwise system_config_path returns
// this one.
#define CORVANE_SYSTEM_CONFIG "/etc/corvane/corvane.conf"
#endif

namespace platform {
namespace {

constexpr char kUserFile[] = "/corvane/corvane.conf";
// The carriage return counts as a blank, so a file with CRLF line ends parses like one with plain
// newlines. The newline is absent because parse_config_text has already split on it.
constexpr char kBlanks[] = " \t\r\v\f";

// The result is a view into the caller's text, not a copy, and is empty when the input holds
// nothing but blanks. For "  a b " from is 2 and to is 4, so three characters, "a b", remain.
std::string_view trimmed(std::string_view s) {
  std::size_t from = s.find_first_not_of(kBlanks);
  if (from == std::string_view::npos) return {};
  std::size_t to = s.find_last_not_of(kBlanks);
  return s.substr(from, to - from + 1);
}

// Returns an absolute folder from the environment; XDG says a relative one is
// ignored.
const char* absolute_variable(const char* name) {
  const char* value = std::getenv(name);
  // An empty value has the terminating zero as its first character, so it fails the slash test and
  // counts as not set.
  return value != nullptr && value[0] == '/' ? value : nullptr;
}

// Makes each missing folder of `dir`, as mkdir -p does.
int make_folders(const std::string& dir) {
  // Starting at 1 skips the leading slash, which would give an empty folder name. For "/a/b" the
  // loop makes "/a" at 2 and "/a/b" at 4, where the end of the text stands in for a slash.
  for (std::size_t at = 1; at <= dir.size(); ++at) {
    if (at != dir.size() && dir[at] != '/') continue;
    std::string part = dir.substr(0, at);
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return -1;
  }
  struct stat st;
  // EEXIST is accepted above even when a plain file holds the name, so this check is what turns
  // such a last part into ENOTDIR.
  if (::stat(dir.c_str(), &st) != 0) return -1;
  if (!S_ISDIR(st.st_mode)) {
    errno = ENOTDIR;
    return -1;
  }
  return 0;
}

}  // namespace

namespace {

// Says what one line of a configuration file is, by the file's one grammar.
struct ConfigLine {
  enum Kind { kComment, kSetting, kBad } kind = kComment;
  std::string_view key;    // a setting's name
  std::string_view value;  // its value, blanks and one pair of quotes gone
  std::string why;         // why a bad line is ignored
};

ConfigLine classify_line(std::string_view raw) {
  ConfigLine result;
  std::string_view line = trimmed(raw);
  if (line.empty() || line[0] == '#') return result;
  result.kind = ConfigLine::kBad;
  std::size_t equals = line.find('=');
  if (equals == std::string_view::npos) {
    result.why = "not NAME=VALUE";
    return result;
  }
  std::string_view key = trimmed(line.substr(0, equals));
  std::string_view value = trimmed(line.substr(equals + 1));
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front()) {
    value = value.substr(1, value.size() - 2);
  }
  bool known = false;
  for (const char* name : kConfigKeys) known |= key == name;
  if (!known) {
    result.why = "not a setting of Corvane";
  } else if (value.empty()) {
    result.why = "no value";
  } else {
    result.kind = ConfigLine::kSetting;
  }
  result.key = key;
  result.value = value;
  return result;
}

// Hands each line of a text to `take` without its line feed.
template <typename Take>
void for_each_config_line(std::string_view text, Take take) {
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    take(text.substr(0, end), end != std::string_view::npos);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
  }
}

}  // namespace

ConfigFile parse_config_text(std::string_view text, const std::string& name) {
  ConfigFile file;
  file.found = true;
  unsigned number = 0;
  for_each_config_line(text, [&](std::string_view raw, bool) {
    ++number;
    ConfigLine line = classify_line(raw);
    if (line.kind == ConfigLine::kBad) {
      file.complaints.push_back(name + ":" + std::to_string(number) + ": line ignored (" +
                                line.why + "): " + std::string(trimmed(raw)));
    } else if (line.kind == ConfigLine::kSetting) {
      if (line.key == kDrivesVariable) {
        file.has_drives = true;
        file.drives = std::string(line.value);
      } else if (line.key == kHomeVariable) {
        file.has_home = true;
        file.home = std::string(line.value);
      }
      // When a name is given twice, the later line wins.
      std::erase_if(file.values, [&](const auto& v) { return v.first == line.key; });
      file.values.emplace_back(std::string(line.key), std::string(line.value));
    }
  });
  return file;
}

const std::string* ConfigFile::value(std::string_view name) const {
  for (const auto& [key, value] : values) {
    if (key == name) return &value;
  }
  return nullptr;
}

std::string config_text_with(std::string_view text, const std::vector<ConfigChange>& changes) {
  std::vector<bool> written(changes.size(), false);
  std::string out;
  for_each_config_line(text, [&](std::string_view raw, bool whole) {
    ConfigLine line = classify_line(raw);
    std::size_t i = 0;
    while (i < changes.size() &&
           (line.kind == ConfigLine::kComment || line.key != changes[i].first)) {
      ++i;
    }
    if (i == changes.size()) {
      out.append(raw);
    } else if (changes[i].second.empty()) {
      // An empty value takes the setting out: its line goes, line end and all.
      written[i] = true;
      return;
    } else {
      // A line that names the setting, with a value or without one, is
      // the setting's line: it takes the new value, and its line end
      // stays as it was.
      out += changes[i].first + "=" + changes[i].second;
      if (raw.ends_with('\r')) out += '\r';
      written[i] = true;
    }
    if (whole) out += '\n';
  });
  for (std::size_t i = 0; i < changes.size(); ++i) {
    if (written[i] || changes[i].second.empty()) continue;
    if (!out.empty() && out.back() != '\n') out += '\n';
    out += changes[i].first + "=" + changes[i].second + "\n";
  }
  return out;
}

std::string config_text_with(std::string_view text, const std::string& drives,
                             const std::string& home) {
  return config_text_with(text, {{kDrivesVariable, drives}, {kHomeVariable, home}});
}

ConfigFile read_config_file(const std::string& host_path) {
  ConfigFile none;
  if (host_path.empty()) return none;
  int fd = ::open(host_path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno != ENOENT && errno != ENOTDIR) {
      none.complaints.push_back(host_path + ": cannot be read: " + std::strerror(errno));
    }
    return none;
  }
  std::string text;
  char buf[4096];
  for (;;) {
    ssize_t got = ::read(fd, buf, sizeof buf);
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      none.complaints.push_back(host_path + ": cannot be read: " + std::strerror(errno));
      ::close(fd);
      return none;
    }
    text.append(buf, static_cast<std::size_t>(got));
  }
  ::close(fd);
  ConfigFile file = parse_config_text(text, host_path);
  file.text = std::move(text);
  return file;
}

const char* system_config_path() { return CORVANE_SYSTEM_CONFIG; }

std::string user_config_path() {
  if (const char* xdg = absolute_variable("XDG_CONFIG_HOME")) return std::string(xdg) + kUserFile;
  if (const char* home = absolute_variable("HOME")) {
    return std::string(home) + "/.config" + kUserFile;
  }
  return {};
}

SettingSource config_setting(const char* name, const std::string& user_path,
                             const std::string& system_path, std::string* value,
                             std::vector<std::string>* complaints) {
  const struct {
    const std::string& path;
    SettingSource source;
  } files[] = {{user_path, SettingSource::kUserFile}, {system_path, SettingSource::kSystemFile}};
  for (const auto& f : files) {
    ConfigFile file = read_config_file(f.path);
    if (complaints != nullptr) {
      complaints->insert(complaints->end(), file.complaints.begin(), file.complaints.end());
    }
    if (const std::string* found = file.value(name)) {
      *value = *found;
      return f.source;
    }
  }
  return SettingSource::kNone;
}

SettingSource setting(const char* name, std::string* value) {
  if (const char* env = std::getenv(name)) {
    *value = env;
    return SettingSource::kEnvironment;
  }
  std::vector<std::string> complaints;
  SettingSource source =
      config_setting(name, user_config_path(), system_config_path(), value, &complaints);
  // A file is read more than once per run (for the drive table, and by each
  // program started), so its faults are reported once.
  static std::set<std::string> told;
  for (const std::string& c : complaints) {
    if (told.insert(c).second) std::fprintf(stderr, "%s\n", c.c_str());
  }
  return source;
}

int write_config_file(const std::string& link_or_file, const std::string& text) {
  // A file kept elsewhere and linked here (as dotfile folders do) is
  // replaced where it lives, and the link stays.
  std::string host_path = link_or_file;
  struct stat st;
  // lstat looks at the link itself, where stat would follow it. realpath then resolves the whole
  // chain, and a link that leads nowhere ends the write with -1.
  if (::lstat(link_or_file.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    char* target = ::realpath(link_or_file.c_str(), nullptr);
    if (target == nullptr) return -1;
    host_path = target;
    std::free(target);
  }
  // This refills st with the status of the file to be replaced; its mode is used below only when
  // existed is true.
  const bool existed = ::stat(host_path.c_str(), &st) == 0;
  std::size_t slash = host_path.rfind('/');
  if (slash == std::string::npos || slash == 0) {
    errno = EINVAL;
    return -1;
  }
  std::string dir = host_path.substr(0, slash);
  if (make_folders(dir) != 0) return -1;
  // The new file sits in the same folder because rename cannot move a file across file systems.
  std::string fresh = host_path + ".new";
  // A file left by a write that was cut short, or a link put there, is removed.
  ::unlink(fresh.c_str());
  // With O_EXCL the open fails if the name has reappeared since the unlink. The mode 0666, less
  // the umask, is what a first-time file keeps.
  int fd = ::open(fresh.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return -1;
  // The file keeps the permissions its owner gave it.
  if (existed) ::fchmod(fd, st.st_mode & 07777);
  std::size_t done = 0;
  // write may take fewer bytes than asked, so done advances by what was accepted. An empty text
  // skips the loop and leaves an empty file.
  while (done < text.size()) {
    ssize_t put = ::write(fd, text.data() + done, text.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      if (put == 0) errno = ENOSPC;
      // close and unlink may change errno, so the cause of the failure is kept across them.
      int saved = errno;
      ::close(fd);
      ::unlink(fresh.c_str());
      errno = saved;
      return -1;
    }
    done += static_cast<std::size_t>(put);
  }
  // The contents must reach the disk before the rename, or a crash could leave the configuration's
  // name on an incomplete file.
  bool ok = ::fsync(fd) == 0;
  int saved = errno;
  if (::close(fd) != 0 && ok) {
    ok = false;
    saved = errno;
  }
  if (ok && ::rename(fresh.c_str(), host_path.c_str()) != 0) {
    ok = false;
    saved = errno;
  }
  if (!ok) {
    ::unlink(fresh.c_str());
    errno = saved;
    return -1;
  }
  // The rename itself lasts once the folder is synced.
  int dir_fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // The rename has already succeeded by now, so a folder that cannot be opened or synced does not
  // turn the result into a failure.
  if (dir_fd >= 0) {
    ::fsync(dir_fd);
    ::close(dir_fd);
  }
  return 0;
}

}  // namespace platform
