#include "platform/thread_credentials.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

#include "platform/last_error.h"

namespace platform {
namespace {

uint32_t ErrorOf(int err) { return err == EPERM ? kErrorPrivilegeNotHeld : Win32ErrorFromErrno(err); }

}  // namespace

uint32_t ImpersonateThread(uid_t uid, gid_t gid, const std::vector<gid_t>& groups) {
  // Groups and group id first: once the user id is no longer root they can
  // no longer be changed.
  if (syscall(SYS_setgroups, groups.size(), groups.data()) != 0) return ErrorOf(errno);
  if (syscall(SYS_setresgid, -1, gid, -1) != 0) return ErrorOf(errno);
  if (syscall(SYS_setresuid, -1, uid, -1) != 0) return ErrorOf(errno);
  return kErrorSuccess;
}

}  // namespace platform
