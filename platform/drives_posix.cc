// Holds the drive table, the current drive and directories, and resolves a DOS
// path to its host file with case-insensitive lookup.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/drives.h"
#include "platform/host_config.h"
#include "platform/host_file.h"

namespace platform {
namespace {

struct Drive {
  bool listed = false;
  std::string host_root;  // absolute, no trailing '/', "/" for the root
  std::string current;    // canonical components from the root, "A\B", host case
};

struct DriveTable {
  bool loaded = false;
  bool listed = false;  // the drives come from a TRDRIVES, not the C=/ of none
  std::array<Drive, 26> drives;
  std::vector<int> order;  // letters in the order of their first listing
  int current = 'C';
};

DriveTable& table() {
  static DriveTable t;
  return t;
}

bool is_drive_letter(int c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool same_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (upper_ascii(a[i]) != upper_ascii(b[i])) return false;
  }
  return true;
}

std::string working_directory() {
  std::vector<char> buf(PATH_MAX);
  while (getcwd(buf.data(), buf.size()) == nullptr) {
    if (errno != ERANGE) return {};
    buf.resize(buf.size() * 2);
  }
  return buf.data();
}

// Returns the absolute host folder without ".", "..", or repeated or trailing
// '/'.
std::string normalise_host_dir(std::string_view dir) {
  std::string text;
  if (dir.empty() || dir[0] != '/') {
    text = working_directory();
    text += '/';
  }
  text.append(dir);
  std::vector<std::string_view> parts;
  std::string_view rest(text);
  while (!rest.empty()) {
    std::size_t slash = rest.find('/');
    std::string_view part = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash + 1);
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(part);
  }
  std::string out;
  for (auto part : parts) {
    out += '/';
    out.append(part);
  }
  return out.empty() ? "/" : out;
}

// Returns the rest of `path` below `root` (whole components), or false.
bool below_root(const std::string& root, const std::string& path, std::string* rest) {
  if (root == "/") {
    *rest = path.size() > 1 ? path.substr(1) : std::string();
    return true;
  }
  if (path.compare(0, root.size(), root) != 0) return false;
  if (path.size() == root.size()) {
    rest->clear();
    return true;
  }
  if (path[root.size()] != '/') return false;
  *rest = path.substr(root.size() + 1);
  return true;
}

std::string host_to_dos_dir(std::string text) {
  for (char& c : text) {
    if (c == '/') c = '\\';
  }
  return text;
}

// At load, DOS's current drive and directory come from where the process was
// started: the listed drive whose folder most closely holds the working
// directory.
void choose_current_from_working_dir(DriveTable& t) {
  std::string cwd = working_directory();
  std::size_t best_length = 0;
  int best = 0;
  std::string best_rest;
  for (int letter : t.order) {
    const Drive& d = t.drives[letter - 'A'];
    std::vector<std::string> roots{d.host_root};
    if (char* real = realpath(d.host_root.c_str(), nullptr)) {
      std::unique_ptr<char, decltype(&std::free)> owned(real, &std::free);
      if (d.host_root != real) roots.emplace_back(real);
    }
    for (const auto& root : roots) {
      std::string rest;
      if (!cwd.empty() && below_root(root, cwd, &rest) &&
          (best == 0 || root.size() > best_length)) {
        best = letter;
        best_length = root.size();
        best_rest = rest;
      }
    }
  }
  if (best == 0) {
    t.current = t.order.front();
    return;
  }
  t.current = best;
  t.drives[best - 'A'].current = host_to_dos_dir(best_rest);
}

void ensure_loaded() {
  if (!table().loaded) load_drive_table(nullptr);
}

Drive* listed_drive(int letter) {
  ensure_loaded();
  if (!is_drive_letter(letter)) return nullptr;
  Drive& d = table().drives[upper_ascii(static_cast<char>(letter)) - 'A'];
  return d.listed ? &d : nullptr;
}

struct DirCloser {
  void operator()(DIR* d) const { closedir(d); }
};

// Returns the host's name in `dir` that equals `name` without regard to case,
// the first in byte order when several do, or an empty text when there is none.
std::string find_ignoring_case(const std::string& dir, std::string_view name) {
  std::unique_ptr<DIR, DirCloser> d(opendir(dir.c_str()));
  if (!d) return {};
  std::string found;
  while (dirent* e = readdir(d.get())) {
    std::string_view entry(e->d_name);
    if (entry == "." || entry == "..") continue;
    if (same_ignoring_case(entry, name) && (found.empty() || entry < found)) found = entry;
  }
  return found;
}

void append_host(std::string* host, std::string_view component) {
  if (host->empty() || host->back() != '/') *host += '/';
  host->append(component);
}

// Fills a table from a TRDRIVES text: each valid entry ("X=HOSTDIR", the letter
// in either case) goes in the order of its letter's first listing, and a letter
// listed again takes the later folder. Returns false when the text lists no
// valid entry (the table is then empty).
bool read_drive_table(std::string_view rest, DriveTable& t) {
  while (!rest.empty()) {
    std::size_t semi = rest.find(';');
    std::string_view entry = rest.substr(0, semi);
    rest = semi == std::string_view::npos ? std::string_view{} : rest.substr(semi + 1);
    if (entry.size() < 3 || !is_drive_letter(entry[0]) || entry[1] != '=') continue;
    int letter = upper_ascii(entry[0]);
    Drive& d = t.drives[letter - 'A'];
    // A letter listed again takes the later folder.
    if (!d.listed) t.order.push_back(letter);
    d.listed = true;
    d.host_root = normalise_host_dir(entry.substr(2));
  }
  return !t.order.empty();
}

// Returns the table for a TRDRIVES text without a valid entry: C=/ alone.
void use_root_alone(DriveTable& t) {
  t.drives['C' - 'A'].listed = true;
  t.drives['C' - 'A'].host_root.assign(1, '/');
  t.order.push_back('C');
}

// Writes a table as a TRDRIVES text with absolute folders.
std::string table_text_of(const DriveTable& t) {
  std::string text;
  for (int letter : t.order) {
    if (!text.empty()) text += ';';
    text += static_cast<char>(letter);
    text += '=';
    text += t.drives[letter - 'A'].host_root;
  }
  return text;
}

}  // namespace

int load_drive_table(const char* table_text) {
  DriveTable& t = table();
  t = DriveTable{};
  t.loaded = true;
  // Without a table of its own the process takes the environment's, or the
  // configuration file's.
  std::string configured;
  if (table_text == nullptr && setting(kDrivesVariable, &configured) != SettingSource::kNone) {
    table_text = configured.c_str();
  }
  std::string_view text(table_text != nullptr ? table_text : "");
  int result = 0;
  t.listed = read_drive_table(text, t);
  if (!t.listed) {
    use_root_alone(t);
    if (text.find_first_not_of(';') != std::string_view::npos) {
      errno = EINVAL;
      result = -1;
    }
  }
  choose_current_from_working_dir(t);
  return result;
}

std::string drive_table_notes() {
  static constexpr char kTableForm[] =
      "\nA drive table is X=HOSTDIR entries separated by ';', such as "
      "C=/home/me/dos;A=/media/floppy.\n";
  std::string file_value;
  const SettingSource file_source =
      config_setting(kDrivesVariable, user_config_path(), system_config_path(), &file_value);
  const std::string file_name =
      file_source == SettingSource::kUserFile ? user_config_path() : system_config_path();
  // This is the table a text gives, as the programs would take it.
  auto table_of = [](std::string_view text) {
    DriveTable t;
    if (!read_drive_table(text, t)) use_root_alone(t);
    return table_text_of(t);
  };
  auto without_drive = [&](const std::string& where, std::string_view value) {
    DriveTable unused;
    if (read_drive_table(value, unused)) return std::string();
    return where + (value.empty() ? " is empty" : " (" + std::string(value) + ") lists no drive") +
           ", so drive C: is the host's root folder / alone." + kTableForm;
  };
  std::string notes;
  if (const char* env = std::getenv(kDrivesVariable)) {
    notes += without_drive("TRDRIVES in the environment", env);
    if (file_source != SettingSource::kNone && table_of(env) != table_of(file_value)) {
      notes += "TRDRIVES in the environment wins over the drive table of " + file_name + " (" +
               file_value + "): unset it to take the file's.\n";
    }
  } else if (file_source != SettingSource::kNone) {
    notes += without_drive("TRDRIVES of " + file_name, file_value);
  }
  return notes;
}

bool drive_table_listed() {
  ensure_loaded();
  return table().listed;
}

bool drive_exists(int letter) { return listed_drive(letter) != nullptr; }

std::string drive_host_root(int letter) {
  const Drive* d = listed_drive(letter);
  return d != nullptr ? d->host_root : std::string();
}

std::string drive_table_text() {
  ensure_loaded();
  return table_text_of(table());
}

bool dos_path_of_host(const std::string& host_path, std::string* dos_path) {
  ensure_loaded();
  const std::string path = normalise_host_dir(host_path);
  std::size_t best_length = 0;
  int best = 0;
  std::string best_rest;
  for (int letter : table().order) {
    const std::string& root = table().drives[letter - 'A'].host_root;
    std::string rest;
    if (below_root(root, path, &rest) && (best == 0 || root.size() > best_length)) {
      best = letter;
      best_length = root.size();
      best_rest = rest;
    }
  }
  if (best == 0) return false;
  *dos_path = std::string(1, static_cast<char>(best)) + ":\\" + host_to_dos_dir(best_rest);
  return true;
}

std::string drive_trouble(int letter) {
  ensure_loaded();
  const char shown = upper_ascii(static_cast<char>(letter));
  const Drive* d = listed_drive(letter);
  if (d == nullptr) {
    std::string from;
    std::string value;
    switch (setting(kDrivesVariable, &value)) {
      case SettingSource::kEnvironment:
        from = "TRDRIVES";
        break;
      case SettingSource::kUserFile:
        from = "TRDRIVES of " + user_config_path();
        break;
      case SettingSource::kSystemFile:
        from = std::string("TRDRIVES of ") + system_config_path();
        break;
      case SettingSource::kNone:
        return std::string("Drive ") + shown +
               ": is not in the drive table: TRDRIVES is not set (nor in a configuration "
               "file), so the only drive is C=/.";
    }
    return std::string("Drive ") + shown + ": is not in the drive table: " + from + " lists " +
           drive_table_text() + ".";
  }
  struct stat st;
  if (stat(d->host_root.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    return std::string("Drive ") + shown + ": is the host folder " + d->host_root +
           ", which is not there.";
  }
  return {};
}

int current_drive() {
  ensure_loaded();
  return table().current;
}

int set_current_drive(int letter) {
  if (listed_drive(letter) == nullptr) {
    errno = ENOENT;
    return -1;
  }
  table().current = upper_ascii(static_cast<char>(letter));
  return 0;
}

int get_current_dir(int drive, char* buf, std::size_t size) {
  ensure_loaded();
  int letter = drive;
  if (drive == 0) {
    letter = table().current;
  } else if (drive >= 1 && drive <= 26) {
    letter = 'A' + drive - 1;  // DOS's own numbering, 1 = A
  }
  const Drive* d = listed_drive(letter);
  if (d == nullptr) {
    errno = ENOENT;
    return -1;
  }
  std::string text;
  text += upper_ascii(static_cast<char>(letter));
  text += ":\\";
  text += d->current;
  if (buf == nullptr || text.size() + 1 > size) {
    errno = ERANGE;
    return -1;
  }
  std::memcpy(buf, text.c_str(), text.size() + 1);
  return 0;
}

int change_dir(const char* path) {
  Resolved r;
  struct stat st;
  if (internal::resolve_with_status(path, &r, &st) != 0) return -1;
  if (!r.exists || !S_ISDIR(st.st_mode)) {
    errno = ENOENT;
    return -1;
  }
  // DOS chdir changes the directory of the path's drive, not the current
  // drive.
  std::string_view dir(r.dos_path);
  dir.remove_prefix(3);  // "X:\"
  table().drives[r.drive - 'A'].current = std::string(dir);
  return 0;
}

int resolve_path(const char* path, Resolved* out) {
  struct stat st;
  return internal::resolve_with_status(path, out, &st);
}

namespace {

// Resolves the components of `rest` in turn after what `r` holds: each as
// spelled, else the host's name in any case, else (missing) in upper case,
// the way DOS stores new names. It returns whether every component exists.
bool resolve_components(std::string_view rest, Resolved* r) {
  struct stat st;
  bool found_so_far = true;
  while (!rest.empty()) {
    std::size_t sep = rest.find('\\');
    std::string name(rest.substr(0, sep));
    rest = sep == std::string_view::npos ? std::string_view{} : rest.substr(sep + 1);
    if (found_so_far) {
      std::string candidate = r->host_path;
      append_host(&candidate, name);
      if (lstat(candidate.c_str(), &st) != 0) {
        std::string host_name = find_ignoring_case(r->host_path, name);
        if (host_name.empty()) {
          found_so_far = false;
        } else {
          name = std::move(host_name);
        }
      }
    }
    if (!found_so_far) {
      for (char& c : name) c = upper_ascii(c);
    }
    append_host(&r->host_path, name);
    if (r->dos_path.back() != '\\') r->dos_path += '\\';
    r->dos_path += name;
  }
  return found_so_far;
}

}  // namespace

int internal::resolve_with_status(const char* path, Resolved* out, struct stat* status) {
  ensure_loaded();
  if (path == nullptr || *path == '\0') {
    errno = ENOENT;
    return -1;
  }
  if (std::strlen(path) > kMaxDosPath) {
    errno = ENAMETOOLONG;
    return -1;
  }
  DriveTable& t = table();
  int letter = t.current;
  if (path[1] == ':' && is_drive_letter(static_cast<unsigned char>(path[0])))
    letter = upper_ascii(path[0]);
  const Drive* d = listed_drive(letter);
  if (d == nullptr) {
    errno = ENOENT;
    return -1;
  }
  int drive = 0;
  std::string dir;
  if (canonicalize_path(path, t.current, d->current, &drive, &dir) != 0) return -1;

  Resolved r;
  r.drive = drive;
  r.host_path = d->host_root;
  r.dos_path = std::string(1, static_cast<char>(drive)) + ":\\";
  if (dir.empty()) {
    r.exists = stat(r.host_path.c_str(), status) == 0;
    *out = std::move(r);
    return 0;
  }

  // The common case costs one stat: the path exists as it is spelled.
  std::string exact = d->host_root == "/" ? std::string() : d->host_root;
  exact += '/';
  for (char c : dir) exact += c == '\\' ? '/' : c;
  if (stat(exact.c_str(), status) == 0) {
    r.host_path = std::move(exact);
    r.dos_path += dir;
    r.exists = true;
    *out = std::move(r);
    return 0;
  }

  // The next most common case is a new name in a folder spelled as it exists;
  // only the last component is then looked up.
  std::string_view rest(dir);
  struct stat st;
  std::size_t last_sep = dir.rfind('\\');
  if (last_sep != std::string::npos) {
    std::string parent = exact.substr(0, exact.rfind('/'));
    if (stat(parent.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
      r.host_path = std::move(parent);
      r.dos_path.append(dir, 0, last_sep);
      rest.remove_prefix(last_sep + 1);
    }
  }

  bool found = resolve_components(rest, &r);
  r.exists = found && stat(r.host_path.c_str(), status) == 0;
  *out = std::move(r);
  return 0;
}

}  // namespace platform
