// File probes with a time limit: a stat on a network path whose server is gone
// can block for minutes, and the service must go on meanwhile.
//
// Each call runs the probe on a helper thread and waits at most `seconds`.
// At the limit it returns with the last error 1460 (ERROR_TIMEOUT) and leaves
// the helper to finish on its own; the helper holds what it works on itself.
// The helper acts as the engine's "run as" account when one is set (an
// error 1314 when it cannot), so probes see what that account may see.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

// What answers an attribute query in the helper thread: the attributes of a
// (Linux) path, or platform::kInvalidFileAttributes with the last error set.
// Tests pass one that blocks.
using AttributeProbe = std::function<uint32_t(const std::string& path)>;

// The attributes of `path` (platform/files/file_attributes.h: directory 0x10,
// read-only 0x1, hidden 0x2, system 0x4 for links and special files, archive
// 0x20; a link to a directory also has the directory bit), or 0xFFFFFFFF with the last error set: the query's own error, 1460
// after the time limit, 4 when no helper thread could be started, 3 or 53
// for a drive or share that the path map does not know. Backslashes in
// `path` count as slashes.
uint32_t GetFileAttributesTimed(const char* path, int seconds);
uint32_t GetFileAttributesTimed(const char* path, int seconds, const AttributeProbe& probe);

// True when `path` exists (within the limit) and is a directory.
bool IsDirectory(const char* path, int seconds);
// True when `path` exists (within the limit) and is not a directory.
bool IsRegularFile(const char* path, int seconds);
