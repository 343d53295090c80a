// Acting as another account on one thread only (Windows' impersonation).
//
// The raw setgroups/setresgid/setresuid syscalls change the calling thread's
// credentials alone (glibc's wrappers would change every thread of the
// process). Only the effective ids change: the real and saved ids stay the
// process's, so the thread can return to them, and platform/account.h sees
// the thread as impersonating. Threads created later start with the
// credentials of their creator.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <vector>

namespace platform {

// Makes the calling thread act as `uid`, `gid` and `groups`. Returns 0, or
// 1314 (ERROR_PRIVILEGE_NOT_HELD) when the process may not change its ids.
// After a failure the thread may hold part of the change (the groups): it
// must not go on working for anyone.
uint32_t ImpersonateThread(uid_t uid, gid_t gid, const std::vector<gid_t>& groups);

}  // namespace platform
