// Opening paths that must stay inside one directory tree (the file store of
// an engine instance, its temporary directory), whatever the tree holds.
//
// The tree's root is opened once; every later path is resolved by the kernel
// beneath that descriptor at the moment of use (openat2 with RESOLVE_BENEATH
// and RESOLVE_NO_SYMLINKS): no ".." above the root, no absolute path and no
// symbolic link anywhere on the way, the last component included. A
// directory swapped for a link after an earlier check is refused then too.
// Callers act on the last component through the parent's descriptor (the
// *at calls) so that nothing is looked up by name twice.
#pragma once

#include <sys/types.h>

#include <string>

#include "platform/base/unique_fd.h"

namespace platform {

// The directory `path` as a root: an O_PATH descriptor (symbolic links on the
// way to the root itself are followed: the administrator chose it). Empty,
// errno set, when it is no directory.
UniqueFd OpenTreeRoot(const std::string& path);

// `relative` ("a/b.txt"; "" or "." for the root itself) opened beneath
// `root` with open(2) `flags` and `mode`. Empty with errno set on failure:
// EXDEV for a path leading out, ELOOP for a link on the way.
UniqueFd OpenBeneath(int root, const std::string& relative, int flags, mode_t mode = 0);

// The directory `relative` beneath `root` as an O_PATH descriptor for the *at
// calls on its entries.
UniqueFd OpenDirectoryBeneath(int root, const std::string& relative);

}  // namespace platform
