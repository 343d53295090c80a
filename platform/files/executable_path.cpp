/*
 * Finds the running program's path by reading the /proc/self/exe link.
 */
#include "platform/files/executable_path.h"

#include <errno.h>
#include <limits.h>
#include <unistd.h>

#include "platform/base/last_error.h"

namespace platform {

std::string CurrentExecutablePath() {
  std::string path(PATH_MAX, '\0');
  ssize_t length = readlink("/proc/self/exe", path.data(), path.size());
  // readlink cuts a long target without an error, so a full buffer counts as too long.
  if (length < 0 || static_cast<size_t>(length) >= path.size()) {
    SetLastErrorFromErrno(length < 0 ? errno : ENAMETOOLONG);
    return {};
  }
  path.resize(static_cast<size_t>(length));
  return path;
}

}  // namespace platform
