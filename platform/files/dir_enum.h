// Listing one directory: every entry but "." and "..", names as the file
// system gives them (opaque bytes), with whether the entry is a directory
// (never through a symbolic link).
#pragma once

#include <functional>
#include <string_view>

namespace platform {

// Calls `entry` for each entry of `path`. False with errno (and the last
// error) set when the directory cannot be opened or read.
//
// `listed`, when given, runs once the entries were read (all, or those read
// before an error), while the directory is still open: with its fd, for a
// caller that looks at the entries it collected relative to the directory
// listed (fstatat) rather than by a path, which may name another directory
// by then. Its errors are its own: errno afterwards is the listing's.
bool ListDirectory(const char* path,
                   const std::function<void(std::string_view name, bool is_directory)>& entry,
                   const std::function<void(int directory_fd)>& listed = nullptr);

}  // namespace platform
