// Creating the directories of a path that are missing, as `mkdir -p` does.
#pragma once

#include <sys/types.h>

#include <string>

#include "platform/files/file_system.h"

namespace platform {

// Makes `dir` and those of its parents that are missing, each with `mode`.
// True when `dir` is a directory afterwards (made here or by another process
// meanwhile); false, with errno set, otherwise (ENOTDIR where a file is in the way).
bool MakeDirectories(const std::string& dir, mode_t mode, FileSystem& files = RealFileSystem());

}  // namespace platform
