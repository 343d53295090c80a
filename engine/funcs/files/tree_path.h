// Paths of the file store and of the temporary directory, checked and
// resolved: what every store and temporary-file function works on.
//
// Both validators take "/" and "\" alike and refuse, besides what each
// names: any ".." component (R004 "path"), and a byte below 32 or 127 (S034
// "path"), which break listings and logs. The directory that holds the last
// component is resolved beneath the tree's root at once (no link on the way,
// nothing above the root) and kept open, so the function acts on that very
// directory with the *at calls; the last component is never followed when it
// is a link.
#pragma once

#include <sys/stat.h>

#include <memory>
#include <string>

#include "common/refptr.h"
#include "engine/foundation/errors/gerrmsg.h"
#include "engine/foundation/files/rfs_store.h"
#include "engine/foundation/text/gstr.h"
#include "platform/base/unique_fd.h"

namespace files {

struct TreePath {
  GStr full;              // the full path, engine text ("/srv/rfs/a/b.txt")
  std::string leaf;       // the last component, UTF-8; "" for the directory itself
  platform::UniqueFd parent;  // the directory holding it (O_PATH); empty when missing
  bool temporary = false;     // in the temporary directory: only the account's own regular files
};

// A store path ("orders/x.csv"; "/x" and "x" alike) below the root of
// `store`: R001 empty, R002 no store, R003 "path" for a doubled separator or
// any ":", R005 "path" (the full directory) when its directory is missing or
// a link.
TreePath ValidatePath(RfsStore* store, const char* path);
// The same, the error handed back (null when the path is valid).
refptr<GErrMsg> CheckPath(RfsStore* store, const char* path, TreePath& resolved);

// A temporary name: a full path in the temporary directory (or one of its
// subdirectories), or a bare name placed there. R014 "tmpfile"/"tmpdir"
// outside it; R013 without a temporary directory.
TreePath ValidateTmpfile(const char* name);
// Whether `name` is a full path in the temporary directory (or one of its
// subdirectories); R013 without a temporary directory.
bool IsTemporaryPath(const char* name);

// The file's status, links not followed; false with errno set.
bool StatusOf(const TreePath& path, struct stat& status);

// Opens the last component with open(2) `flags`, never through a link. In the
// temporary directory only a regular file of the calling account is opened
// (else EACCES). Empty with errno set on failure.
platform::UniqueFd OpenIn(const TreePath& path, int flags, mode_t mode = 0644);

// The engine's text of errno (as the Windows error it stands for).
GStr ErrnoText(int error);

// The calling thread's account for files (the "run as" account when set).
uid_t FileAccount();

}  // namespace files
