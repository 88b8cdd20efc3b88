// Handles pure DOS path text: the canonicaliser and the 8.3 wildcard matcher.
// Nothing here calls the host, so both are tested on their own.
#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/drives.h"

namespace platform {
namespace {

bool is_separator(char c) { return c == '\\' || c == '/'; }

bool is_drive_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Applies the components of `text` to `dir` ("A\B", no leading separator).
void apply_components(std::string_view text, std::string* dir) {
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && is_separator(text[i])) ++i;
    std::size_t start = i;
    while (i < text.size() && !is_separator(text[i])) ++i;
    std::string_view part = text.substr(start, i - start);
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      // ".." at the root stays at the root: a path never leaves its drive.
      std::size_t cut = dir->rfind('\\');
      dir->erase(cut == std::string::npos ? 0 : cut);
      continue;
    }
    if (!dir->empty()) *dir += '\\';
    dir->append(part);
  }
}

// Matches one part (name or extension) of an 8.3 name.
bool match_part(std::string_view pattern, std::string_view name) {
  std::size_t n = 0;
  for (std::size_t p = 0; p < pattern.size(); ++p) {
    char pc = pattern[p];
    // '*' covers the rest of its part; what follows it is ignored, as in
    // DOS's expansion of '*' into '?' up to the end of the field.
    if (pc == '*') return true;
    if (pc == '?') {
      // '?' matches one character, or none at the end of the part.
      if (n < name.size()) ++n;
      continue;
    }
    if (n >= name.size() || upper_ascii(pc) != upper_ascii(name[n])) return false;
    ++n;
  }
  return n == name.size();
}

void split_at_last_dot(std::string_view text, std::string_view* name, std::string_view* ext) {
  std::size_t dot = text.rfind('.');
  if (dot == std::string_view::npos) {
    *name = text;
    *ext = {};
  } else {
    *name = text.substr(0, dot);
    *ext = text.substr(dot + 1);
  }
}

}  // namespace

int canonicalize_path(const char* path, int current_drive_letter,
                      const std::string& current_dir_of_drive, int* drive,
                      std::string* dir_from_root) {
  if (path == nullptr || *path == '\0') {
    errno = ENOENT;
    return -1;
  }
  std::string_view rest(path);
  int letter = upper_ascii(static_cast<char>(current_drive_letter));
  if (rest.size() >= 2 && rest[1] == ':') {
    if (!is_drive_letter(rest[0])) {
      errno = ENOENT;
      return -1;
    }
    letter = upper_ascii(rest[0]);
    rest.remove_prefix(2);
  }
  std::string dir;
  // Without a leading separator the path goes on from the drive's own
  // current directory ("X:NAME" included), as DOS keeps one per drive.
  if (rest.empty() || !is_separator(rest[0])) apply_components(current_dir_of_drive, &dir);
  apply_components(rest, &dir);
  *drive = letter;
  *dir_from_root = std::move(dir);
  return 0;
}

// Pattern and name are each cut at their last '.' into name and extension,
// and both parts must match. A pattern without '.' therefore has an empty
// extension and finds only names without one ("*" finds README but not
// A.TXT), exactly as DOS's find-first does with its 8+3 field form;
// "*.*" finds every name.
bool match_8_3(const char* pattern, const char* name) {
  if (pattern == nullptr || name == nullptr) return false;
  std::string_view pattern_name, pattern_ext, name_name, name_ext;
  split_at_last_dot(pattern, &pattern_name, &pattern_ext);
  split_at_last_dot(name, &name_name, &name_ext);
  return match_part(pattern_name, name_name) && match_part(pattern_ext, name_ext);
}

}  // namespace platform
