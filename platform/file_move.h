// Moving a file without ever replacing another one.
//
// A plain rename replaces an existing target silently, which would lose a
// file. MoveFileNoReplace renames with RENAME_NOREPLACE and, across file
// systems, copies (contents, mode and times, synced to disk) to a hidden
// temporary name beside the target, links it into place without replacing,
// and only then removes the source: at every moment one complete copy exists.
#pragma once

#include <string>

#include "platform/file_system.h"

namespace platform {

// Moves `source` to `target`. False with the last error set on failure:
// ERROR_FILE_EXISTS (80) when the target exists, in which case nothing changed.
// Any other failure leaves the source in place and no copy behind.
bool MoveFileNoReplace(const std::string& source, const std::string& target, FileSystem& files = RealFileSystem());

}  // namespace platform
