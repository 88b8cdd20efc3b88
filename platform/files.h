// Handles files and directories on DOS drives: status, attributes, delete,
// rename, directories, directory search, free space and advisory locks.
#ifndef CORVANE_PLATFORM_FILES_H
#define CORVANE_PLATFORM_FILES_H

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// These are the DOS attribute bits.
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

// Gets the status of a file or directory. Returns 0, or -1 (errno ENOENT). A
// host directory is a directory. A file is read-only when it has no owner-write
// bit, or bit 0x01 of the extended attribute user.DOSATTRIB (hex text such as
// "0x21"); hidden and system come only from that attribute. Ordinary files
// carry the archive bit.
int file_status(const char* path, FileStatus* status);

// Gets the status of a host file (a path as the user's shell gives it, not a
// DOS path), in the same terms. Returns 0, or -1 with errno.
int host_file_status(const char* host_path, FileStatus* status);

// Returns true when a file or directory of that name exists.
bool path_exists(const char* path);

// Sets the read-only, hidden and system bits and ignores the others: read-only
// goes through the owner-write bit, hidden and system through user.DOSATTRIB.
// Returns 0 or -1.
int set_attributes(const char* path, std::uint8_t attributes);

// Deletes a file. Returns -1 with errno 13 for a read-only file or a directory,
// or errno 2 when it is missing.
int remove_file(const char* path);

// Renames as DOS does: fails (errno 13) when the target exists, and (errno 18,
// EXDEV) between two drives even when they lie on one host file system. It
// moves files between directories of one drive.
int rename_file(const char* from, const char* to);

// Puts `from` in the place of `to` in one step, replacing `to` when it exists
// (the host's atomic rename). It works on one drive only. Returns 0 or -1.
int replace_file(const char* from, const char* to);

// Creates one directory level (in upper case when new). Returns -1 with errno
// 13 when something of that name exists, or errno 2 when the parent is missing.
int make_dir(const char* path);

// Removes an empty directory. Returns 0 or -1.
int remove_dir(const char* path);

// Describes one file found by a directory search.
struct FoundFile {
  std::string name;  // the name as the host directory holds it
  std::uint8_t attributes = 0;
  std::int64_t size = 0;
};

// Runs find-first / find-next over a snapshot of one directory, filtered by
// DOS's 8.3 wildcard rules and its attribute mask: ordinary and read-only files
// are always found, hidden, system and directory entries only when their bit is
// in the mask. Entries come in the byte order of their host names.
class DirectorySearch {
 public:
  // Starts a search for a pattern such as "C:\CORVANE\TRNEW\*.TXT". Returns
  // true and fills `found` with the first match, false (errno ENOENT) when
  // nothing matches or the directory cannot be read.
  bool find_first(const char* pattern, std::uint8_t attribute_mask, FoundFile* found);
  // Gives the next match; returns false when none is left.
  bool find_next(FoundFile* found);

 private:
  std::vector<FoundFile> matches_;
  std::size_t next_ = 0;
};

// Gets the free space of a drive as DOS reports it: the available clusters, the
// sectors per cluster and the bytes per sector (whose product is the host's
// available bytes under the drive's folder, capped to fit 32 bits unsigned),
// and the total clusters. Returns 0, or -1 for a drive that is not listed or
// cannot be queried.
struct DiskFree {
  unsigned available_clusters = 0;
  unsigned sectors_per_cluster = 0;
  unsigned bytes_per_sector = 0;
  unsigned total_clusters = 0;
};
int disk_free(int drive_letter, DiskFree* out);

// Computes the DOS figures for a host file system of `total_bytes` with
// `available_bytes` free: 512-byte sectors, the fewest sectors per cluster (1
// to 64) that keep both cluster counts within 65535, and counts capped at
// 65535. disk_free uses it; it is exposed for tests.
DiskFree disk_free_from_bytes(std::uint64_t total_bytes, std::uint64_t available_bytes);

// Puts the files (DOS paths) on the disk together: it starts the writeback of
// all of them first, then waits for each, so that the disk works on all at once
// and no other file of the host waits, as a sync of the whole file system would
// make it. Returns 0, or -1 with errno when a file is missing or a sync fails.
int sync_files(const std::vector<std::string>& dos_paths);

// Holds an exclusive advisory lock on a lock file (created when missing) until
// release() or destruction.
class FileLock {
 public:
  FileLock() = default;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  ~FileLock();
  // Returns 1 when the lock was taken, 0 when another process holds it (only
  // with wait false), and -1 on an error (errno).
  int acquire(const char* path, bool wait);
  void release();
  bool held() const { return fd_ >= 0; }
  // Lets the programs this process starts from now on hold the lock with it:
  // the lock is given back only when this process and every such program have
  // ended (or released it), whichever ends last. Returns 0 or -1.
  int share_with_children();

 private:
  int fd_ = -1;
  bool shared_ = false;
};

}  // namespace platform

#endif
