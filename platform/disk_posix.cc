// Reports the free space of a drive in DOS's terms.
#include "platform/files.h"

#include <sys/statvfs.h>

#include <cerrno>
#include <cstdint>
#include <string>

#include "platform/drives.h"

namespace platform {
namespace {

// DOS reports free space in 16-bit fields: at most 65535 clusters of at
// most 64 sectors of 512 bytes. A bigger host disk therefore shows about
// 2 GB, as DOS shows a big drive, and the product of the three numbers
// always fits 32 bits unsigned, which the programs rely on.
constexpr unsigned kBytesPerSector = 512;
constexpr unsigned kMaxSectorsPerCluster = 64;
constexpr std::uint64_t kMaxClusters = 65535;

unsigned clusters_of(std::uint64_t sectors, unsigned per_cluster) {
  std::uint64_t clusters = sectors / per_cluster;
  return static_cast<unsigned>(clusters > kMaxClusters ? kMaxClusters : clusters);
}

}  // namespace

DiskFree disk_free_from_bytes(std::uint64_t total_bytes, std::uint64_t available_bytes) {
  std::uint64_t total_sectors = total_bytes / kBytesPerSector;
  std::uint64_t free_sectors = available_bytes / kBytesPerSector;
  unsigned per_cluster = 1;
  while (per_cluster < kMaxSectorsPerCluster && (total_sectors / per_cluster > kMaxClusters ||
                                                 free_sectors / per_cluster > kMaxClusters)) {
    per_cluster *= 2;
  }
  DiskFree out;
  out.bytes_per_sector = kBytesPerSector;
  out.sectors_per_cluster = per_cluster;
  out.available_clusters = clusters_of(free_sectors, per_cluster);
  out.total_clusters = clusters_of(total_sectors, per_cluster);
  return out;
}

int disk_free(int drive_letter, DiskFree* out) {
  if (out == nullptr || !drive_exists(drive_letter)) {
    errno = out == nullptr ? EINVAL : ENOENT;
    return -1;
  }
  std::string root = drive_host_root(drive_letter);
  struct statvfs fs {};
  if (::statvfs(root.c_str(), &fs) != 0) return -1;
  std::uint64_t unit = fs.f_frsize != 0 ? fs.f_frsize : fs.f_bsize;
  *out = disk_free_from_bytes(static_cast<std::uint64_t>(fs.f_blocks) * unit,
                              static_cast<std::uint64_t>(fs.f_bavail) * unit);
  return 0;
}

}  // namespace platform
