/*
 * Maps a file's mode and name to attribute bits. The path functions take the status with lstat and
 * pass it to FileAttributesFromMode; GetPathAttributes then adds a second stat, which follows
 * links.
 */
#include "platform/files/file_attributes.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/base/last_error.h"

namespace platform {

uint32_t FileAttributesFromMode(uint32_t mode, const char* name) {
  uint32_t attributes = 0;
  if (S_ISDIR(mode)) {
    attributes |= kFileAttributeDirectory;
  } else if (S_ISREG(mode)) {
    attributes |= kFileAttributeArchive;
  } else {
    attributes |= kFileAttributeSystem;  // links, FIFOs, sockets, devices
  }
  // Set only when owner, group and others all lack write permission: a regular ".x" with mode 0444
  // gives 0x20 | 0x01 | 0x02 = 0x23.
  if ((mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) attributes |= kFileAttributeReadOnly;
  if (name != nullptr && name[0] == '.') attributes |= kFileAttributeHidden;
  return attributes == 0 ? kFileAttributeNormal : attributes;
}

uint32_t GetFileAttributes(const char* path) {
  struct stat status;
  return GetFileAttributes(path, status);
}

uint32_t GetFileAttributes(const char* path, struct stat& status) {
  if (lstat(path, &status) != 0) {
    SetLastErrorFromErrno(errno);
    return kInvalidFileAttributes;
  }
  const char* slash = strrchr(path, '/');
  return FileAttributesFromMode(status.st_mode, slash != nullptr ? slash + 1 : path);
}

uint32_t GetPathAttributes(const char* path) {
  uint32_t attributes = GetFileAttributes(path);
  struct stat target;
  // Of the entries with the system bit only a link can lead to a directory; a dangling one fails
  // stat and keeps its bits.
  if (attributes != kInvalidFileAttributes && (attributes & kFileAttributeSystem) != 0 && stat(path, &target) == 0 &&
      S_ISDIR(target.st_mode)) {
    attributes |= kFileAttributeDirectory;
  }
  return attributes;
}

}  // namespace platform
