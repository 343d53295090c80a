// What tells one version of a file from the next: its modification time to
// the nanosecond, its size and its inode. Whole seconds miss a second write
// within the second already seen; a file replaced by rename has a new inode
// even when time and size agree.
#pragma once

#include <sys/types.h>

#include <cstdint>

#include "engine/foundation/text/gstr.h"
#include "platform/files/file_system.h"

struct FileFingerprint {
  bool exists = false;
  int64_t modified_ns = 0;
  int64_t size = 0;
  ino_t inode = 0;
  dev_t device = 0;

  // The modification time in whole seconds; 0 for a file that does not exist.
  int64_t Seconds() const { return exists ? modified_ns / 1000000000 : 0; }
  bool operator==(const FileFingerprint& other) const = default;
};

// The fingerprint of `path` now; one that does not exist when stat fails.
FileFingerprint TakeFingerprint(platform::FileSystem& files, const GStr& path);
