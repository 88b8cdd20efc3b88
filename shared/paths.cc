#include "shared/paths.h"

#include <cctype>
#include <cstring>

#include "platform/dos.h"
#include "shared/text_utils.h"
#include "shared/tool_frame.h"

namespace shared {
namespace {

constexpr char kDirSeparator = '\\';
constexpr char kExtSeparator = '.';
constexpr char kReservedChars[] = "?+:.* ";
constexpr char kReservedReplacement = '_';
constexpr int kTopicWorkSize = 66;
constexpr int kFoldWorkSize = kTopicNameMax + 1;
constexpr int kFoldHalf = 4;
constexpr int kCurrentDirSize = kDirMax + 3 + 1;  // "X:", 64, '\', zero

const char* const kDeviceNames[] = {"AUX",  "COM1", "COM2", "CON", "LPT1",
                                    "LPT2", "LPT3", "NUL",  "PRN", nullptr};

// These are the static results of the path routines.
char replace_result[kJoinedMax];
char topic_result[kJoinedMax];
PathParts topic_parts;

// DOS takes '/' for '\' between directories.
bool is_separator(char c) { return c == '\\' || c == '/'; }

const char* last_separator(const char* s) {
  const char* found = nullptr;
  for (; *s != '\0'; ++s) {
    if (is_separator(*s)) found = s;
  }
  return found;
}

void copy_limited(char* out, const char* from, std::size_t length, std::size_t limit) {
  if (length > limit) length = limit;
  std::memcpy(out, from, length);
  out[length] = '\0';
}

bool ends_with_separator(const char* s) {
  std::size_t n = std::strlen(s);
  return n > 0 && is_separator(s[n - 1]);
}

}  // namespace

void split_path(const char* path, PathParts* parts) {
  *parts = PathParts{};
  if (path == nullptr) return;
  std::size_t length = std::strlen(path);
  if (length > static_cast<std::size_t>(kPathMax)) return;

  // A path naming an existing directory is that directory with no name.
  char work[kPathMax + 2];
  std::memcpy(work, path, length + 1);
  if (length > 0 && !is_separator(work[length - 1])) {
    platform::FileStatus status;
    if (platform::file_status(work, &status) == 0 &&
        (status.attributes & platform::kAttrDirectory) != 0) {
      work[length] = kDirSeparator;
      work[length + 1] = '\0';
    }
  }

  const char* rest = work;
  if (work[0] != '\0' && work[1] == ':') {
    parts->drive = work[0];
    rest = work + 2;
  }

  const char* file_part = rest;
  if (const char* last = last_separator(rest)) {
    // The root keeps its one separator as its directory.
    std::size_t dir_length = last - rest;
    if (dir_length == 0) dir_length = 1;
    copy_limited(parts->dir, rest, dir_length, kDirMax);
    file_part = last + 1;
  }

  const char* dot = std::strchr(file_part, kExtSeparator);
  std::size_t name_length = dot != nullptr ? dot - file_part : std::strlen(file_part);
  copy_limited(parts->name, file_part, name_length, kNameMax);
  if (dot != nullptr) copy_limited(parts->ext, dot + 1, std::strlen(dot + 1), kExtMax);
}

char* join_path(const PathParts* parts, char* out) {
  char* w = out;
  if (parts->drive != 0) {
    *w++ = parts->drive;
    *w++ = ':';
  }
  if (parts->dir[0] != '\0') {
    const char* d = parts->dir;
    if (is_separator(*d)) {
      *w++ = *d++;
      while (is_separator(*d)) ++d;
    }
    while (*d != '\0') *w++ = *d++;
    if (!is_separator(w[-1])) *w++ = kDirSeparator;
  }
  for (const char* n = parts->name; *n != '\0';) *w++ = *n++;
  if (parts->ext[0] != '\0') {
    *w++ = kExtSeparator;
    for (const char* e = parts->ext; *e != '\0';) *w++ = *e++;
  }
  *w = '\0';
  return out;
}

const char* replace_path_parts(const char* path, const char* new_dir, const char* new_name,
                               const char* new_ext) {
  if (path == nullptr || std::strlen(path) > static_cast<std::size_t>(kPathMax)) return nullptr;
  PathParts parts;
  split_path(path, &parts);

  if (new_dir != nullptr) {
    if (std::strlen(new_dir) > static_cast<std::size_t>(kDirMax)) return nullptr;
    std::strcpy(parts.dir, new_dir);
  }
  if (new_name != nullptr) {
    // A dotted name brings its own extension.
    std::size_t name_length = std::strlen(new_name);
    if (const char* dot = std::strchr(new_name, kExtSeparator)) {
      name_length = dot - new_name;
      new_ext = dot + 1;
    }
    if (name_length > static_cast<std::size_t>(kNameMax)) return nullptr;
    copy_limited(parts.name, new_name, name_length, kNameMax);
  }
  if (new_ext != nullptr) {
    if (std::strlen(new_ext) > static_cast<std::size_t>(kExtMax)) return nullptr;
    std::strcpy(parts.ext, new_ext);
  }
  return join_path(&parts, replace_result);
}

namespace {

// Returns whether the conference's name (before the first '/') and the topic's
// (after the last) are neither empty nor longer than a name may be. An empty
// name would put the file into the home directory itself.
bool names_fit(const char* work, std::size_t text_length, std::size_t* conference_length) {
  const char* first_slash = std::strchr(work, '/');
  const char* last_slash = std::strrchr(work, '/');
  *conference_length = first_slash != nullptr ? first_slash - work : text_length;
  if (*conference_length == 0 || *conference_length > static_cast<std::size_t>(kTopicNameMax)) {
    return false;
  }
  if (last_slash == nullptr) return true;
  std::size_t topic_length = std::strlen(last_slash + 1);
  return topic_length != 0 && topic_length <= static_cast<std::size_t>(kTopicNameMax);
}

}  // namespace

const char* topic_path(const char* conference_topic, int create) {
  const char* joined = shared::joined_path();
  if (joined == nullptr) return conference_topic;
  topic_result[0] = '\0';
  if (conference_topic == nullptr) return topic_result;
  std::size_t text_length = std::strlen(conference_topic);
  if (text_length >= static_cast<std::size_t>(kTopicWorkSize)) return topic_result;

  // The names come from captured messages, so no character of them may move the
  // path into another directory or device.
  char work[kTopicWorkSize];
  std::memcpy(work, conference_topic, text_length + 1);
  for (char* p = work; *p != '\0'; ++p) {
    if (std::strchr(kReservedChars, *p) != nullptr || *p == '\\') *p = kReservedReplacement;
  }

  // Over 65 characters the joined path would split into nothing.
  if (std::strlen(joined) > static_cast<std::size_t>(kPathMax)) return topic_result;
  split_path(joined, &topic_parts);

  const char* last_slash = std::strrchr(work, '/');
  std::size_t conference_length = 0;
  if (!names_fit(work, text_length, &conference_length)) return topic_result;

  char conference[kTopicNameMax + 1];
  copy_limited(conference, work, conference_length, kTopicNameMax);
  char folded[kFoldWorkSize];
  fold_name(conference, folded);
  // Folding drops line ends, so a name made of them would put the topic file
  // into the home directory itself (a conference of one CR and the topic joined
  // would name JOINED.TXT), or name a file .TXT.
  if (folded[0] == '\0') return topic_result;
  std::size_t dir_length = std::strlen(topic_parts.dir);
  if (dir_length + 1 + std::strlen(folded) > static_cast<std::size_t>(kDirMax)) return topic_result;
  topic_parts.dir[dir_length] = kDirSeparator;
  std::strcpy(topic_parts.dir + dir_length + 1, folded);

  char conference_dir[kJoinedMax];
  join_path(&topic_parts, conference_dir);
  if (char* cut = std::strrchr(conference_dir, kDirSeparator)) *cut = '\0';

  // The descriptor's field holds 64 characters, so a longer path is refused,
  // never cut to another file's name, and no directory is made for it.
  char joined_topic[kJoinedMax] = {};
  if (last_slash != nullptr) {
    fold_name(last_slash + 1, folded);
    if (folded[0] == '\0') return topic_result;
    copy_limited(topic_parts.name, folded, std::strlen(folded), kNameMax);
    join_path(&topic_parts, joined_topic);
    if (std::strlen(joined_topic) > static_cast<std::size_t>(kTopicPathMax)) return topic_result;
  }

  if (create && !platform::path_exists(conference_dir) && std::strcmp(topic_parts.dir, "\\") != 0) {
    if (platform::make_dir(conference_dir) != 0) return topic_result;
  }
  if (last_slash == nullptr) return topic_result;
  std::strcpy(topic_result, joined_topic);
  return shared::upper_case(topic_result);
}

const char* fold_name(const char* name, char* out) {
  std::size_t length = std::strlen(name);
  if (length > static_cast<std::size_t>(kTopicNameMax)) return name;

  char work[kFoldWorkSize];
  std::memcpy(work, name, length + 1);
  shared::strip_trailing(work, '\n');
  shared::strip_trailing(work, '\r');
  shared::replace_char(work, '.', '_');
  shared::replace_char(work, '*', '$');

  length = std::strlen(work);
  if (length <= static_cast<std::size_t>(kNameMax)) {
    std::memcpy(out, work, length + 1);
  } else {
    std::memcpy(out, work, kFoldHalf);
    std::memcpy(out + kFoldHalf, work + length - kFoldHalf, kFoldHalf);
    out[2 * kFoldHalf] = '\0';
  }

  // DOS would open the device for a file named like one.
  char scratch[kFoldWorkSize];
  if (is_device_name(out, scratch) != nullptr) std::strcat(out, "_");
  return out;
}

const char* is_device_name(const char* name, char* scratch) {
  std::size_t length = std::strlen(name);
  if (length > static_cast<std::size_t>(kTopicNameMax)) return nullptr;
  std::memcpy(scratch, name, length + 1);
  shared::upper_case(scratch);
  for (const char* const* device = kDeviceNames; *device != nullptr; ++device) {
    if (std::strcmp(scratch, *device) == 0) return name;
  }
  return nullptr;
}

char* qualify_path(const char* path, char* out) {
  if (path == nullptr || std::strlen(path) > static_cast<std::size_t>(kPathMax)) return nullptr;
  if (!platform::path_exists(path)) return nullptr;

  char current[kCurrentDirSize];
  if (platform::get_current_dir(0, current, sizeof current) != 0) return nullptr;
  int current_drive = std::toupper(static_cast<unsigned char>(current[0]));

  PathParts given;
  split_path(path, &given);
  if (given.dir[0] == '\0') std::strcpy(given.dir, ".");

  // DOS keeps a current directory per drive, so the one of another drive is
  // read there and put back, and the current drive with it.
  char resolved[kCurrentDirSize];
  int given_drive = std::toupper(static_cast<unsigned char>(given.drive));
  if (given.drive != 0 && given_drive != current_drive) {
    select_drive(given_drive);
    char to_restore[kCurrentDirSize];
    if (platform::get_current_dir(0, to_restore, sizeof to_restore) != 0) {
      platform::set_current_drive(current_drive);
      return nullptr;
    }
    if (platform::change_dir(given.dir) != 0) {
      platform::set_current_drive(current_drive);
      return nullptr;
    }
    if (platform::get_current_dir(0, resolved, sizeof resolved) != 0) {
      platform::change_dir(to_restore);
      platform::set_current_drive(current_drive);
      return nullptr;
    }
    platform::change_dir(to_restore);
    platform::set_current_drive(current_drive);
  } else {
    if (platform::change_dir(given.dir) != 0) return nullptr;
    if (platform::get_current_dir(0, resolved, sizeof resolved) != 0) return nullptr;
    if (platform::change_dir(current) != 0) return nullptr;
  }

  // The resolved text is "X:\DIR" from the root: its drive and directory
  // replace the given ones, and the name and extension stay.
  std::size_t resolved_length = std::strlen(resolved);
  if (resolved_length < 3 || resolved[1] != ':') return nullptr;
  given.drive = resolved[0];
  std::size_t dir_length = resolved_length - 2;
  if (dir_length > 1 && ends_with_separator(resolved)) --dir_length;
  if (dir_length > static_cast<std::size_t>(kDirMax)) return nullptr;
  copy_limited(given.dir, resolved + 2, dir_length, kDirMax);

  join_path(&given, out);
  return shared::upper_case(out);
}

int select_drive(int letter) {
  int noted = platform::current_drive();
  int wanted = std::toupper(static_cast<unsigned char>(letter));
  platform::set_current_drive(wanted);
  char dir[platform::kMaxDosPath + 1];
  if (platform::get_current_dir(0, dir, sizeof dir) != 0) {
    platform::set_current_drive(noted);
    return -1;
  }
  return platform::current_drive() == wanted ? 0 : -1;
}

}  // namespace shared
