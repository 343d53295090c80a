// Listing one directory: every entry but "." and "..", names as the file
// system gives them (opaque bytes), with whether the entry is a directory
// (never through a symbolic link).
#pragma once

#include <functional>
#include <string_view>

namespace platform {

// Calls `entry` for each entry of `path`. False with errno (and the last
// error) set when the directory cannot be opened or read.
bool ListDirectory(const char* path,
                   const std::function<void(std::string_view name, bool is_directory)>& entry);

}  // namespace platform
