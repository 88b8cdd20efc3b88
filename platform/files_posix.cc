// Handles files and directories on DOS drives: attributes, delete, rename,
// directories, directory search and the opening of host files.
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/drives.h"
#include "platform/fault.h"
#include "platform/files.h"
#include "platform/host_file.h"

namespace platform {
namespace {

constexpr const char* kDosAttribXattr = "user.DOSATTRIB";
constexpr std::uint8_t kXattrBits = kAttrReadOnly | kAttrHidden | kAttrSystem;
constexpr std::uint8_t kSearchableOnlyByMask = kAttrHidden | kAttrSystem | kAttrDirectory;

// DOS reports a missing directory on the way as "path not found"; the C
// run-time's number for both is ENOENT.
int dos_errno(int host_errno) { return host_errno == ENOTDIR ? ENOENT : host_errno; }

int fail(int error) {
  errno = error;
  return -1;
}

// Returns the DOS attribute byte that Samba keeps as hex text ("0x22"), or 0
// when the file has none or it is not in that form.
std::uint8_t read_dosattrib(const char* host_path, bool* present = nullptr) {
  char text[64];
  ssize_t n = getxattr(host_path, kDosAttribXattr, text, sizeof text - 1);
  if (present != nullptr) *present = n >= 0;
  if (n <= 0) return 0;
  std::string_view value(text, static_cast<std::size_t>(n));
  while (!value.empty() && value.back() == '\0') value.remove_suffix(1);
  if (value.size() > 2 && value[0] == '0' && (value[1] == 'x' || value[1] == 'X'))
    value.remove_prefix(2);
  if (value.empty()) return 0;
  unsigned bits = 0;
  for (char c : value) {
    int digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (upper_ascii(c) >= 'A' && upper_ascii(c) <= 'F') {
      digit = upper_ascii(c) - 'A' + 10;
    } else {
      return 0;  // not the text form (newer Samba's binary blob): ignored
    }
    bits = (bits << 4) | static_cast<unsigned>(digit);
    if (bits > 0xFFFF) return 0;
  }
  return static_cast<std::uint8_t>(bits);
}

std::uint8_t attributes_of(const char* host_path, const struct stat& st) {
  std::uint8_t xattr = read_dosattrib(host_path);
  std::uint8_t attributes = S_ISDIR(st.st_mode) ? kAttrDirectory : kAttrArchive;
  attributes |= xattr & kXattrBits;
  if ((st.st_mode & S_IWUSR) == 0) attributes |= kAttrReadOnly;
  return attributes;
}

// Resolves a DOS path that names an existing file, with its host status.
struct Existing {
  Resolved where;
  struct stat st;
  std::uint8_t attributes = 0;
};

int find_existing(const char* path, Existing* out) {
  if (internal::resolve_with_status(path, &out->where, &out->st) != 0) return -1;
  if (!out->where.exists) return fail(ENOENT);
  out->attributes = attributes_of(out->where.host_path.c_str(), out->st);
  return 0;
}

// DOS runs any .EXE or .COM file, so such a file is made executable.
bool is_program_name(std::string_view dos_path) {
  std::size_t slash = dos_path.rfind('\\');
  std::string_view name = dos_path.substr(slash == std::string_view::npos ? 0 : slash + 1);
  std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return false;
  std::string ext(name.substr(dot + 1));
  for (char& c : ext) c = upper_ascii(c);
  return ext == "EXE" || ext == "COM";
}

// DOS refuses to make a name that holds a wildcard.
bool is_wildcard_name(std::string_view dos_path) {
  std::size_t slash = dos_path.rfind('\\');
  return dos_path.find_first_of("*?", slash == std::string_view::npos ? 0 : slash) !=
         std::string_view::npos;
}

int rename_without_replacing(const char* from, const char* to) {
#ifdef RENAME_NOREPLACE
  if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return 0;
  if (errno == EEXIST) return fail(EACCES);
  if (errno != EINVAL && errno != ENOSYS) return -1;
#endif
  // The file system cannot refuse this by itself, so the caller's check stands.
  struct stat st;
  if (lstat(to, &st) == 0) return fail(EACCES);
  return rename(from, to);
}

struct DirCloser {
  void operator()(DIR* d) const { closedir(d); }
};

}  // namespace

int file_status(const char* path, FileStatus* status) {
  Existing e;
  if (find_existing(path, &e) != 0) return -1;
  status->attributes = e.attributes;
  status->size = S_ISDIR(e.st.st_mode) ? 0 : static_cast<std::int64_t>(e.st.st_size);
  status->modified = static_cast<std::int64_t>(e.st.st_mtime);
  return 0;
}

int host_file_status(const char* host_path, FileStatus* status) {
  if (host_path == nullptr) return fail(ENOENT);
  struct stat st;
  if (::stat(host_path, &st) != 0) return fail(dos_errno(errno));
  status->attributes = attributes_of(host_path, st);
  status->size = S_ISDIR(st.st_mode) ? 0 : static_cast<std::int64_t>(st.st_size);
  status->modified = static_cast<std::int64_t>(st.st_mtime);
  return 0;
}

bool path_exists(const char* path) {
  Resolved r;
  return resolve_path(path, &r) == 0 && r.exists;
}

int set_attributes(const char* path, std::uint8_t attributes) {
  Existing e;
  if (find_existing(path, &e) != 0) return -1;
  const char* host = e.where.host_path.c_str();

  // Hidden and system live only in the xattr. Read-only goes to the mode bits,
  // so it is taken out of the xattr where an earlier writer put it.
  bool present = false;
  std::uint8_t old_bits = read_dosattrib(host, &present);
  std::uint8_t new_bits = static_cast<std::uint8_t>((old_bits & ~kXattrBits) |
                                                    (attributes & (kAttrHidden | kAttrSystem)));
  if ((new_bits & (kAttrHidden | kAttrSystem)) == 0) {
    if (present && removexattr(host, kDosAttribXattr) != 0 && errno != ENODATA) return -1;
  } else if (!present || new_bits != old_bits) {
    char text[8];
    int n = std::snprintf(text, sizeof text, "0x%x", static_cast<unsigned>(new_bits));
    if (setxattr(host, kDosAttribXattr, text, static_cast<std::size_t>(n), 0) != 0) return -1;
  }

  mode_t mode = e.st.st_mode & 07777;
  mode_t wanted =
      (attributes & kAttrReadOnly) ? (mode & ~(S_IWUSR | S_IWGRP | S_IWOTH)) : (mode | S_IWUSR);
  if (wanted != mode && chmod(host, wanted) != 0) return -1;
  return 0;
}

int sync_files(const std::vector<std::string>& dos_paths) {
  // Writeback starts for every file first, then each is waited for, so the disk
  // works on all of them at once and nothing but these files waits.
  std::vector<int> fds;
  int error = 0;
  for (const std::string& path : dos_paths) {
    Resolved r;
    if (resolve_path(path.c_str(), &r) != 0 || !r.exists) {
      error = ENOENT;
      break;
    }
    int fd = open(r.host_path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      error = dos_errno(errno);
      break;
    }
    fds.push_back(fd);
    sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
  }
  for (int fd : fds) {
    if (error == 0 && fsync(fd) != 0) error = errno;
    close(fd);
  }
  return error == 0 ? 0 : fail(error);
}

int remove_file(const char* path) {
  Existing e;
  if (find_existing(path, &e) != 0) return -1;
  // This is checked here, not left to the host, so that root is refused too.
  if (e.attributes & (kAttrDirectory | kAttrReadOnly)) return fail(EACCES);
  if (unlink(e.where.host_path.c_str()) != 0) return fail(dos_errno(errno));
  internal::changed();
  return 0;
}

int rename_file(const char* from, const char* to) {
  Existing source;
  if (find_existing(from, &source) != 0) return -1;
  Resolved target;
  if (resolve_path(to, &target) != 0) return -1;
  // DOS renames within one drive only, whatever the host's mounts.
  if (target.drive != source.where.drive) return fail(EXDEV);
  if (target.exists) return fail(EACCES);
  if (is_wildcard_name(target.dos_path)) return fail(ENOENT);
  if (rename_without_replacing(source.where.host_path.c_str(), target.host_path.c_str()) != 0) {
    return fail(dos_errno(errno));
  }
  internal::changed();
  return 0;
}

int replace_file(const char* from, const char* to) {
  Existing source;
  if (find_existing(from, &source) != 0) return -1;
  Resolved target;
  if (resolve_path(to, &target) != 0) return -1;
  if (target.drive != source.where.drive) return fail(EXDEV);
  if (!target.exists && is_wildcard_name(target.dos_path)) return fail(ENOENT);
  if (target.exists) {
    // Replacing deletes the old file, which DOS refuses for a read-only
    // file or a directory.
    Existing old;
    if (find_existing(to, &old) == 0 && (old.attributes & (kAttrDirectory | kAttrReadOnly))) {
      return fail(EACCES);
    }
  }
  if (rename(source.where.host_path.c_str(), target.host_path.c_str()) != 0)
    return fail(dos_errno(errno));
  internal::changed();
  return 0;
}

int make_dir(const char* path) {
  Resolved r;
  if (resolve_path(path, &r) != 0) return -1;
  if (r.exists) return fail(EACCES);
  if (is_wildcard_name(r.dos_path)) return fail(ENOENT);
  if (mkdir(r.host_path.c_str(), 0777) != 0)
    return fail(errno == EEXIST ? EACCES : dos_errno(errno));
  internal::changed();
  return 0;
}

int remove_dir(const char* path) {
  Existing e;
  if (find_existing(path, &e) != 0) return -1;
  if (!S_ISDIR(e.st.st_mode)) return fail(ENOENT);
  // DOS refuses to remove a drive's root or its current directory.
  char current[kMaxDosPath + 4];
  if (e.where.dos_path.size() <= 3) return fail(EACCES);
  if (get_current_dir(e.where.drive, current, sizeof current) == 0 && e.where.dos_path == current) {
    return fail(EACCES);
  }
  if (rmdir(e.where.host_path.c_str()) != 0) {
    return fail(errno == ENOTEMPTY || errno == EEXIST ? EACCES : dos_errno(errno));
  }
  return 0;
}

bool DirectorySearch::find_first(const char* pattern, std::uint8_t attribute_mask,
                                 FoundFile* found) {
  matches_.clear();
  next_ = 0;
  if (pattern == nullptr || *pattern == '\0') {
    errno = ENOENT;
    return false;
  }
  // The directory part is an ordinary DOS path, and the last component is the
  // wildcard.
  std::string_view text(pattern);
  std::size_t cut = text.find_last_of("\\/");
  std::string dir;
  std::string_view wildcard;
  if (cut != std::string_view::npos) {
    dir = std::string(text.substr(0, cut + 1));
    wildcard = text.substr(cut + 1);
  } else if (text.size() >= 2 && text[1] == ':') {
    dir = std::string(text.substr(0, 2));
    wildcard = text.substr(2);
  } else {
    dir.push_back('.');  // the current directory
    wildcard = text;
  }
  if (dir.size() == 2 && dir[1] == ':') dir += '.';
  Resolved where;
  // A volume label search finds nothing, because the host has no labels.
  if (wildcard.empty() || attribute_mask == kAttrVolume || resolve_path(dir.c_str(), &where) != 0 ||
      !where.exists) {
    errno = ENOENT;
    return false;
  }
  std::unique_ptr<DIR, DirCloser> d(opendir(where.host_path.c_str()));
  if (!d) {
    errno = ENOENT;
    return false;
  }
  std::string wildcard_text(wildcard);
  std::string host = where.host_path;
  if (host.back() != '/') host += '/';
  while (dirent* e = readdir(d.get())) {
    std::string_view name(e->d_name);
    if (name == "." || name == "..") continue;
    if (!match_8_3(wildcard_text.c_str(), e->d_name)) continue;
    std::string entry_path = host + e->d_name;
    struct stat st;
    if (stat(entry_path.c_str(), &st) != 0) continue;
    std::uint8_t attributes = attributes_of(entry_path.c_str(), st);
    // Ordinary and read-only files are always found; the others are found only
    // when the mask asks for them.
    if ((attributes & kSearchableOnlyByMask & ~attribute_mask) != 0) continue;
    FoundFile f;
    f.name = std::string(name);
    f.attributes = attributes;
    f.size = S_ISDIR(st.st_mode) ? 0 : static_cast<std::int64_t>(st.st_size);
    matches_.push_back(std::move(f));
  }
  std::sort(matches_.begin(), matches_.end(),
            [](const FoundFile& a, const FoundFile& b) { return a.name < b.name; });
  return find_next(found);
}

bool DirectorySearch::find_next(FoundFile* found) {
  if (next_ >= matches_.size()) {
    errno = ENOENT;
    return false;
  }
  *found = matches_[next_++];
  return true;
}

namespace internal {

int open_dos_file(const char* path, bool read, bool write, bool create, bool truncate) {
  Resolved r;
  struct stat st;
  if (resolve_with_status(path, &r, &st) != 0) return -1;
  bool writes = write || truncate;
  int flags = O_CLOEXEC;
  if (writes) {
    flags |= read ? O_RDWR : O_WRONLY;
  } else {
    flags |= O_RDONLY;
  }
  if (r.exists) {
    if (S_ISDIR(st.st_mode)) return fail(EACCES);
    // This is refused here, not by the host, so that root is refused too.
    if (writes && (attributes_of(r.host_path.c_str(), st) & kAttrReadOnly)) return fail(EACCES);
    if (truncate) flags |= O_TRUNC;
  } else {
    if (!create || is_wildcard_name(r.dos_path)) return fail(ENOENT);
    flags |= O_CREAT | (truncate ? O_TRUNC : 0);
  }
  mode_t mode = is_program_name(r.dos_path) ? 0777 : 0666;
  int fd = open(r.host_path.c_str(), flags, mode);
  if (fd < 0) return fail(dos_errno(errno));
  if (flags & (O_CREAT | O_TRUNC)) internal::changed();
  return fd;
}

int create_fresh_dos_file(const char* path, bool read) {
  Resolved r;
  struct stat st;
  if (resolve_with_status(path, &r, &st) != 0) return -1;
  if (is_wildcard_name(r.dos_path)) return fail(ENOENT);
  struct stat link;
  if (lstat(r.host_path.c_str(), &link) == 0) {
    if (S_ISDIR(link.st_mode)) return fail(EACCES);
    // A link is removed whatever it points at; a file of the name is removed
    // only when DOS could delete it.
    if (!S_ISLNK(link.st_mode) && (attributes_of(r.host_path.c_str(), link) & kAttrReadOnly)) {
      return fail(EACCES);
    }
    if (unlink(r.host_path.c_str()) != 0) return fail(dos_errno(errno));
    internal::changed();
  }
  mode_t mode = is_program_name(r.dos_path) ? 0777 : 0666;
  int flags = O_CLOEXEC | O_CREAT | O_EXCL | O_NOFOLLOW | (read ? O_RDWR : O_WRONLY);
  int fd = open(r.host_path.c_str(), flags, mode);
  if (fd < 0) return fail(dos_errno(errno));
  internal::changed();
  return fd;
}

}  // namespace internal
}  // namespace platform
