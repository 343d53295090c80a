#include "platform/process/thread_credentials.h"

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

#include "platform/base/last_error.h"

namespace platform {
namespace {

uint32_t ErrorOf(int err) { return err == EPERM ? kErrorPrivilegeNotHeld : Win32ErrorFromErrno(err); }

std::vector<gid_t> ThreadGroups() {
  const long count = syscall(SYS_getgroups, 0, nullptr);
  std::vector<gid_t> groups(count > 0 ? static_cast<size_t>(count) : 0);
  const long got = syscall(SYS_getgroups, groups.size(), groups.data());
  groups.resize(got > 0 ? static_cast<size_t>(got) : 0);
  return groups;
}

// The groups the process started with, for a thread's way back.
const std::vector<gid_t>& ProcessGroups() {
  static const std::vector<gid_t> groups = ThreadGroups();
  return groups;
}

}  // namespace

uint32_t ImpersonateThread(uid_t uid, gid_t gid, const std::vector<gid_t>& groups) {
  ProcessGroups();
  // Groups and group id first: once the user id is no longer root they can
  // no longer be changed.
  if (syscall(SYS_setgroups, groups.size(), groups.data()) != 0) return ErrorOf(errno);
  if (syscall(SYS_setresgid, -1, gid, -1) != 0) return ErrorOf(errno);
  if (syscall(SYS_setresuid, -1, uid, -1) != 0) return ErrorOf(errno);
  return kErrorSuccess;
}

uint32_t RevertThread() {
  const std::vector<gid_t>& own_groups = ProcessGroups();
  uid_t real_uid = 0, effective_uid = 0, saved_uid = 0;
  gid_t real_gid = 0, effective_gid = 0, saved_gid = 0;
  syscall(SYS_getresuid, &real_uid, &effective_uid, &saved_uid);
  syscall(SYS_getresgid, &real_gid, &effective_gid, &saved_gid);
  // The user id first: going back to the real one needs no right and gives
  // back the capabilities that the group changes need.
  if (effective_uid != real_uid && syscall(SYS_setresuid, -1, real_uid, -1) != 0) return ErrorOf(errno);
  if (effective_gid != real_gid && syscall(SYS_setresgid, -1, real_gid, -1) != 0) return ErrorOf(errno);
  if (ThreadGroups() != own_groups && syscall(SYS_setgroups, own_groups.size(), own_groups.data()) != 0) {
    return ErrorOf(errno);
  }
  return kErrorSuccess;
}

bool MayChangeIds() {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
  if (syscall(SYS_capget, &header, data) != 0) return false;
  const auto has = [&](int capability) {
    return (data[CAP_TO_INDEX(capability)].effective & CAP_TO_MASK(capability)) != 0;
  };
  return has(CAP_SETUID) && has(CAP_SETGID);
}

}  // namespace platform
