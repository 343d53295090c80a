/*
 * Reads the calling thread's user ids straight from the kernel and finds the account name of a
 * user id with the reentrant passwd lookup.
 */
#include "platform/process/account.h"

#include <pwd.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/base/last_error.h"

namespace platform {

ThreadUids GetThreadUids() {
  uid_t real = 0, effective = 0, saved = 0;
  syscall(SYS_getresuid, &real, &effective, &saved);
  return {real, effective, saved};
}

bool LookupAccountName(uid_t uid, std::string& name) {
  std::vector<char> buffer(1024);
  for (;;) {
    struct passwd entry;
    struct passwd* found = nullptr;
    const int err = getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found);
    // The buffer doubles from 1024 bytes to at most 1 MiB; ERANGE at that size is reported as an
    // error.
    if (err == ERANGE && buffer.size() < (1u << 20)) {
      buffer.resize(buffer.size() * 2);
      continue;
    }
    if (found != nullptr) {
      name = entry.pw_name;
      return true;
    }
    SetLastError(err == 0 ? kErrorNoneMapped : Win32ErrorFromErrno(err));
    return false;
  }
}

}  // namespace platform
