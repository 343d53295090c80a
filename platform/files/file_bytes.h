// Whole-file reads, complete writes and copies between descriptors, retried across
// interrupted calls and short writes. Failures are reported through errno;
// the thread's last error is left alone.
#pragma once

#include <string>
#include <string_view>

#include "platform/files/file_system.h"

namespace platform {

// Reads the whole file at `path` into `bytes`. False, with errno set, when it
// cannot be opened or read; `bytes` is then left as it was.
bool ReadWholeFile(const std::string& path, std::string& bytes);

// Reads what is left to read from `fd` into `bytes`. False, with errno set,
// when a read fails; `bytes` is then left as it was.
bool ReadAll(int fd, std::string& bytes);

// Writes all of `bytes` to `fd`, short writes continued. False, with errno
// set, when a write fails.
bool WriteAll(int fd, std::string_view bytes, FileSystem& files = RealFileSystem());

// Copies what is left to read from `from` to `to`. False, with errno set, when
// a read or a write fails; part of the contents may then have been written.
bool CopyAll(int from, int to, FileSystem& files = RealFileSystem());

}  // namespace platform
