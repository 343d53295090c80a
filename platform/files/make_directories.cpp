/*
 * Climbs by recursion to the nearest existing directory, then makes the missing ones on the way
 * back down.
 */
#include "platform/files/make_directories.h"

#include <sys/stat.h>

#include <cerrno>

#include "platform/files/path_parts.h"

namespace platform {

bool MakeDirectories(const std::string& dir, mode_t mode, FileSystem& files) {
  struct stat st;
  if (files.Status(dir, st)) {
    if (S_ISDIR(st.st_mode)) return true;
    errno = ENOTDIR;
    return false;
  }
  if (errno != ENOENT) return false;
  std::string parent = DirectoryOf(dir);
  // DirectoryOf returns "/" and "." unchanged, which ends the recursion.
  if (parent != dir && !MakeDirectories(parent, mode, files)) return false;
  return files.MakeDirectory(dir, mode) || errno == EEXIST;
}

}  // namespace platform
