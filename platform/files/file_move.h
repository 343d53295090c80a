// Moving a file without ever replacing another one.
//
// A plain rename replaces an existing target silently, which would lose a
// file. MoveFileNoReplace renames with RENAME_NOREPLACE and, across file
// systems, copies (contents, mode and times, synced to disk) into a new file
// in the target's directory, puts it in place without replacing, and only
// then removes the source: at every moment one complete copy exists.
//
// The copy is an unnamed file (O_TMPFILE) linked to the target's name once
// complete, so a crash during the copy leaves nothing in the target's
// directory. Where the file system has no unnamed files (NFS, CIFS, FUSE,
// FAT) the copy is written under a hidden name, the program's prefix and 8
// hex digits, and renamed into place; such a name left by a crash is removed
// by a later move of the program that writes into the same directory, once it
// has not changed for a day (a younger one may be the copy of a move still
// running elsewhere).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/files/file_system.h"

namespace platform {

// Moves `source` to `target`. False with the last error set on failure:
// ERROR_FILE_EXISTS (80) when the target exists, in which case nothing changed.
// Any other failure leaves the source in place and no copy behind.
// `copy_prefix` begins the names of hidden copies (".<program>-move-"): it
// must begin with "." and be the program's own, since leftovers carrying it
// are removed.
bool MoveFileNoReplace(const std::string& source, const std::string& target, std::string_view copy_prefix,
                       FileSystem& files = RealFileSystem());

// How long a hidden copy left in a directory is kept before a move removes it.
inline constexpr int64_t kStaleCopySeconds = 24 * 60 * 60;

}  // namespace platform
