/*
 * Opens descriptors through open and a raw openat2 call, leaving errno from a failed call for the
 * caller to read.
 */
#include "platform/files/beneath.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

UniqueFd OpenTreeRoot(const std::string& path) {
  return UniqueFd(open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
}

UniqueFd OpenBeneath(int root, const std::string& relative, int flags, mode_t mode) {
  open_how how{};
  how.flags = static_cast<uint64_t>(flags | O_CLOEXEC | O_NOFOLLOW);
  if (flags & (O_CREAT | O_TMPFILE)) how.mode = mode;
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
  // An empty path would fail with ENOENT, so "" becomes ".", the root itself.
  const char* name = relative.empty() ? "." : relative.c_str();
  long fd;
  // EAGAIN means a rename or mount during the walk kept the kernel from proving that a ".." stayed
  // beneath root; another try may succeed.
  do {
    // glibc 2.36 has no wrapper for openat2.
    fd = syscall(SYS_openat2, root, name, &how, sizeof how);
  } while (fd < 0 && errno == EAGAIN);
  return UniqueFd(static_cast<int>(fd));
}

UniqueFd OpenDirectoryBeneath(int root, const std::string& relative) {
  return OpenBeneath(root, relative, O_PATH | O_DIRECTORY);
}

}  // namespace platform
