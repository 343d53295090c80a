// File attributes in the Windows bit layout, mapped from what Linux knows.
//
// Directory from S_ISDIR; read-only when nobody may write the file; hidden
// when the name begins with "."; "system" for anything that is not a regular
// file or directory, and for symbolic links: the service skips such entries,
// since a FIFO would block a reader and a planted link would make the service
// send its target. Links are never followed. Every regular file counts as
// archive-flagged here; the archive state proper is a separate layer.
#pragma once

#include <sys/stat.h>

#include <cstdint>

namespace platform {

constexpr uint32_t kFileAttributeReadOnly = 0x01;
constexpr uint32_t kFileAttributeHidden = 0x02;
constexpr uint32_t kFileAttributeSystem = 0x04;
constexpr uint32_t kFileAttributeDirectory = 0x10;
constexpr uint32_t kFileAttributeArchive = 0x20;
constexpr uint32_t kFileAttributeNormal = 0x80;
constexpr uint32_t kInvalidFileAttributes = 0xFFFFFFFF;

// The attributes of what the path names (lstat), or kInvalidFileAttributes
// with the last error set (2 when it does not exist).
uint32_t GetFileAttributes(const char* path);
// The same, with the status it was read from in `status`.
uint32_t GetFileAttributes(const char* path, struct stat& status);

// The same for a path that names a configured place rather than an entry met
// in a scan: a symbolic link to a directory also has the directory bit, as
// Windows reports directory links, so a linked directory is a directory. It
// keeps the "system" bit, so entry-by-entry code still sees a link.
uint32_t GetPathAttributes(const char* path);

// The attributes for an lstat mode and the entry's own name (the last path
// component), for callers that already hold the status.
uint32_t FileAttributesFromMode(uint32_t mode, const char* name);

}  // namespace platform
