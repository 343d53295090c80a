// Parts of a Linux path, taken from its text alone (nothing is looked up).
#pragma once

#include <string>

namespace platform {

// The directory that holds `path`: "." for a bare name, "/" for a name in the
// root ("/a" -> "/", "a/b" -> "a", "b" -> ".").
std::string DirectoryOf(const std::string& path);

// The last component of `path`: everything after its last "/" ("a/b.txt" ->
// "b.txt", "b" -> "b", "a/" -> "").
std::string BaseNameOf(const std::string& path);

}  // namespace platform
