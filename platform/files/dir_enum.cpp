/*
 * Reads one directory and passes its names, except "." and "..", to a callback. A read error
 * partway gives false, though the entries before it were already reported.
 */
#include "platform/files/dir_enum.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "platform/base/last_error.h"

namespace platform {

bool ListDirectory(const char* path,
                   const std::function<void(std::string_view name, bool is_directory)>& entry,
                   const std::function<void(int directory_fd)>& listed) {
  DIR* dir = opendir(path);
  if (dir == nullptr) {
    int err = errno;
    SetLastErrorFromErrno(err);
    errno = err;
    return false;
  }
  errno = 0;
  while (dirent* ent = readdir(dir)) {
    if (strcmp(ent->d_name, ".") == 0 || strcmp(ent->d_name, "..") == 0) continue;
    bool is_directory = ent->d_type == DT_DIR;
    // Some file systems give no type. Links are not followed, so a link to a directory counts as
    // no directory.
    if (ent->d_type == DT_UNKNOWN) {
      struct stat st;
      is_directory = fstatat(dirfd(dir), ent->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                     S_ISDIR(st.st_mode);
    }
    entry(ent->d_name, is_directory);
    // readdir returns null at the end and on error alike; errno tells them apart, so whatever the
    // callback left there is cleared.
    errno = 0;
  }
  int err = errno;
  if (listed) listed(dirfd(dir));
  closedir(dir);
  if (err != 0) {
    SetLastErrorFromErrno(err);
    errno = err;
    return false;
  }
  return true;
}

}  // namespace platform
