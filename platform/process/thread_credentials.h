// Acting as another account on one thread only (Windows' impersonation).
//
// The raw setgroups/setresgid/setresuid syscalls change the calling thread's
// credentials alone (glibc's wrappers would change every thread of the
// process). Only the effective ids change: the real and saved ids stay the
// process's, so the thread can return to them, and platform/process/account.h sees
// the thread as impersonating. Threads created later start with the
// credentials of their creator. The process's own supplementary groups are
// taken the first time a thread uses this layer, which must be before any
// thread changed its own.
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

// Returns the calling thread to the process's own account (RevertToSelf):
// its real user and group ids and the process's groups. Returns 0, or the
// Win32 error of the change that failed.
uint32_t RevertThread();

// True when the calling thread holds the capabilities to take another
// account's ids (CAP_SETUID and CAP_SETGID in its effective set).
bool MayChangeIds();

}  // namespace platform
