/*
 * Finds out what a directory allows and holds by trying it: one function creates and removes a
 * file, the other walks the tree and adds up file sizes. Both turn the configured path into a file
 * system name first. The size query also asks the timed attribute probe beforehand, so a path that
 * does not answer ends there and the walk is not started.
 */
#include "engine/foundation/system/directory_probes.h"

#include <dirent.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "engine/foundation/system/timed_file_probes.h"
#include "engine/foundation/text/path_join.h"
#include "platform/text/codepage.h"
#include "platform/files/file_attributes.h"
#include "platform/base/last_error.h"
#include "platform/registry/path_map.h"
#include "platform/threads/random_number.h"

namespace {

constexpr int kWritableAttempts = 1000;
// The largest value the uint32_t result can carry, so the cast in GetDirectorySize loses nothing.
constexpr uint64_t kSizeLimit = 0xFFFFFFFFu;
constexpr int kProbeSeconds = 5;

// The file system name of a configured path; false with the last error set.
bool LinuxName(const char* path, std::string& name) {
  std::string mapped;
  if (!platform::MapWindowsPath(path != nullptr ? path : "", mapped)) return false;
  name = platform::Cp1252ToUtf8(mapped);
  return true;
}

// Sums the tree below the open directory `fd` (taken over), up to kSizeLimit.
uint64_t TreeSize(int fd) {
  // On success the stream owns `fd` and closedir closes it; on failure it is still ours to close.
  DIR* dir = fdopendir(fd);
  if (dir == nullptr) {
    close(fd);
    return 0;
  }
  uint64_t total = 0;
  while (const dirent* entry = readdir(dir)) {
    if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0) continue;
    struct stat status;
    // An entry that vanished since readdir counts nothing and the walk goes on.
    if (fstatat(dirfd(dir), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISDIR(status.st_mode)) {
      // O_NOFOLLOW: a directory swapped for a link since the stat is not entered.
      const int sub = openat(dirfd(dir), entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (sub >= 0) total += TreeSize(sub);
    } else if (S_ISREG(status.st_mode)) {
      total += std::min<uint64_t>(static_cast<uint64_t>(status.st_size), kSizeLimit);
    }
    // A subtree returns at most the limit too, so a full one stops its parents as well. Files of 3
    // GiB and 2 GiB add up to 5368709120, which becomes 4294967295.
    if (total >= kSizeLimit) {
      total = kSizeLimit;
      break;
    }
  }
  closedir(dir);
  return total;
}

}  // namespace

bool IsDirWritable(const char* directory) {
  std::string base;
  if (!LinuxName(directory, base)) return false;
  for (int attempt = 0; attempt < kWritableAttempts; ++attempt) {
    // The remainder keeps the number to five digits: 1234500042 gives "tmp00042".
    const GStr name = GStr::Format("tmp%05u", platform::RandomNumber() % 100000u);
    const std::string path = JoinPath(GStr(base), name).str();
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
      unlink(path.c_str());
      close(fd);
      return true;
    }
    // Another name helps only when this one is taken; a missing directory or a denied access would
    // fail again.
    if (errno != EEXIST) {
      platform::SetLastErrorFromErrno(errno);
      return false;
    }
  }
  platform::SetLastError(platform::kErrorFileExists);
  return false;
}

uint32_t GetDirectorySize(const char* directory) {
  const uint32_t attributes = GetFileAttributesTimed(directory, kProbeSeconds);
  if (attributes == platform::kInvalidFileAttributes || (attributes & platform::kFileAttributeDirectory) == 0) {
    return 0;
  }
  std::string name;
  if (!LinuxName(directory, name)) return 0;
  // The configured directory itself may be a link; only what lies below is never followed.
  const int fd = open(name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return 0;
  return static_cast<uint32_t>(TreeSize(fd));
}
