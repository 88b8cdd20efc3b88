// Files and directories on DOS drives: status, attributes, delete, rename,
// directories, directory search, free space and advisory locks.
#ifndef CORVANE_PLATFORM_FILES_H
#define CORVANE_PLATFORM_FILES_H

#include <cstdint>
#include <string>
#include <vector>

namespace dos {

// DOS attribute bits.
enum : std::uint8_t {
  kAttrReadOnly = 0x01,
  kAttrHidden = 0x02,
  kAttrSystem = 0x04,
  kAttrVolume = 0x08,
  kAttrDirectory = 0x10,
  kAttrArchive = 0x20,
};

struct FileStatus {
  std::uint8_t attributes = 0;  // kAttr* bits
  std::int64_t size = 0;        // bytes; 0 for a directory
  std::int64_t modified = 0;    // last change, seconds since 1970 (UTC)
};

// Status of a file or directory. 0, or -1 (errno ENOENT).
// Directory = host directory. Read-only = no owner-write bit, or bit 0x01 of
// the extended attribute user.DOSATTRIB (hex text such as "0x21"); hidden
// and system come only from that attribute. Ordinary files carry the
// archive bit.
int file_status(const char* path, FileStatus* status);

// Status of a host file (a path as the user's shell gives it, not a DOS
// path), in the same terms. 0, or -1 with errno.
int host_file_status(const char* host_path, FileStatus* status);

// True when a file or directory of that name exists.
bool path_exists(const char* path);

// Sets the read-only, hidden and system bits (others are ignored):
// read-only through the owner-write bit, hidden/system through
// user.DOSATTRIB. 0 or -1.
int set_attributes(const char* path, std::uint8_t attributes);

// Deletes a file. -1 with errno 13 for a read-only file or a directory,
// 2 when missing.
int remove_file(const char* path);

// DOS rename: fails (errno 13) when the target exists, and (errno 18,
// EXDEV) between two drives even when they lie on one host file system.
// Moves between directories of one drive.
int rename_file(const char* from, const char* to);

// Puts `from` in the place of `to` in one step, replacing `to` when it
// exists (the host's atomic rename). Same drive only. 0 or -1.
int replace_file(const char* from, const char* to);

// Creates one directory level (upper case when new). -1 with errno 13 when
// something of that name exists, 2 when the parent is missing.
int make_dir(const char* path);

// Removes an empty directory. 0 or -1.
int remove_dir(const char* path);

// One file found by a directory search.
struct FoundFile {
  std::string name;  // the name as the host directory holds it
  std::uint8_t attributes = 0;
  std::int64_t size = 0;
};

// Find-first / find-next as a snapshot of one directory, filtered by DOS's
// 8.3 wildcard rules and its attribute mask: ordinary and read-only files
// are always found, hidden, system and directory entries only when their
// bit is in the mask. Found in byte order of their host names.
class DirectorySearch {
 public:
  // Starts a search for a pattern such as "C:\CORVANE\TRNEW\*.TXT". Returns
  // true and fills `found` with the first match, false (errno ENOENT) when
  // nothing matches or the directory cannot be read.
  bool find_first(const char* pattern, std::uint8_t attribute_mask, FoundFile* found);
  // The next match; false when none is left.
  bool find_next(FoundFile* found);

 private:
  std::vector<FoundFile> matches_;
  std::size_t next_ = 0;
};

// Free space of a drive as DOS reports it: available clusters, sectors per
// cluster, bytes per sector (their product, the host's available bytes
// under the drive's folder, capped so that it fits 32 bits unsigned), and
// the total clusters. 0, or -1 for a drive that is not listed or cannot be
// queried.
struct DiskFree {
  unsigned available_clusters = 0;
  unsigned sectors_per_cluster = 0;
  unsigned bytes_per_sector = 0;
  unsigned total_clusters = 0;
};
int disk_free(int drive_letter, DiskFree* out);

// The DOS figures for a host file system of `total_bytes` with
// `available_bytes` free: 512-byte sectors, the fewest sectors per cluster
// (1 to 64) that keep both cluster counts within 65535, counts capped at
// 65535. Used by disk_free; exposed for tests.
DiskFree disk_free_from_bytes(std::uint64_t total_bytes, std::uint64_t available_bytes);

// Puts the files (DOS paths) on the disk together: the writeback of all of
// them is started first, then each is waited for, so that the disk works on
// all at once (and no other file of the host waits, as a sync of the whole
// file system would make it). 0, or -1 with errno when a file is missing or
// a sync fails.
int sync_files(const std::vector<std::string>& dos_paths);

// An exclusive advisory lock on a lock file (created when missing), held
// until release() or destruction.
class FileLock {
 public:
  FileLock() = default;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  ~FileLock();
  // 1 when taken, 0 when another process holds it (only with wait false),
  // -1 on error (errno).
  int acquire(const char* path, bool wait);
  void release();
  bool held() const { return fd_ >= 0; }
  // Lets the programs that this process starts from now on hold the lock
  // with it: it is given back only when this process and every such
  // program have ended (or released it), whichever ends last. 0 or -1.
  int share_with_children();

 private:
  int fd_ = -1;
  bool shared_ = false;
};

}  // namespace dos

#endif
