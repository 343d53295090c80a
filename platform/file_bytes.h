// Whole-file reads and complete writes on descriptors, retried across
// interrupted calls and short writes. Failures are reported through errno;
// the thread's last error is left alone.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// Reads the whole file at `path` into `bytes`. False, with errno set, when it
// cannot be opened or read; `bytes` is then left as it was.
bool ReadWholeFile(const std::string& path, std::string& bytes);

// Writes all of `bytes` to `fd`. False, with errno set, when a write fails.
bool WriteAll(int fd, std::string_view bytes);

}  // namespace platform
