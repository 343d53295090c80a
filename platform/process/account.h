// Who a thread runs as.
//
// Impersonation changes a thread's effective user id only (raw per-thread
// syscalls), so the real id stays the process's own account: a thread
// impersonates while its effective id differs from its real id. The ids are
// read with the raw getresuid syscall, which reports the calling thread's
// credentials rather than glibc's process-wide view.
#pragma once

#include <sys/types.h>

#include <string>

namespace platform {

struct ThreadUids {
  uid_t real;
  uid_t effective;
  uid_t saved;
  bool Impersonating() const { return effective != real; }
};

ThreadUids GetThreadUids();

// The account name of a user id into `name`; false with the last error set
// (1332 when no account has that id).
bool LookupAccountName(uid_t uid, std::string& name);

}  // namespace platform
