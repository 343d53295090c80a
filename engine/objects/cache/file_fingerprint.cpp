/*
 * Fills a FileFingerprint from one status call, leaving the default, non-existent one when that
 * fails.
 */
#include "engine/objects/cache/file_fingerprint.h"

#include <sys/stat.h>

FileFingerprint TakeFingerprint(platform::FileSystem& files, const GStr& path) {
  FileFingerprint fingerprint;
  struct stat status;
  if (!files.Status(path.str(), status)) return fingerprint;
  fingerprint.exists = true;
  // 2 s and 5 ns give 2000000005, which Seconds divides back to 2.
  fingerprint.modified_ns = static_cast<int64_t>(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
  fingerprint.size = static_cast<int64_t>(status.st_size);
  fingerprint.inode = status.st_ino;
  fingerprint.device = status.st_dev;
  return fingerprint;
}
