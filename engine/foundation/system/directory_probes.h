// What a directory allows and holds: whether files can be made in it, and
// the size of the tree below it.
//
// Paths are engine text: drive letters and shares go through the path map,
// "\" counts as "/". The calling thread's account decides what is allowed.
#pragma once

#include <cstdint>

// True when a file can be created in `directory`: creates "tmpNNNNN" there
// (a random number; exclusive, never through a symbolic link, mode 0600) and
// removes it at once, trying another name while the name is taken. False with
// the last error set otherwise (80 when 1000 names in a row were taken).
bool IsDirWritable(const char* directory);

// The total size in bytes of the regular files in the tree below
// `directory`, which must be an existing directory (within 5 seconds), else
// 0. Symbolic links inside the tree are never followed, so a link loop ends;
// a file of 4 GiB or more counts 0xFFFFFFFF and the sum stops at 0xFFFFFFFF.
// A subdirectory that cannot be read counts 0.
uint32_t GetDirectorySize(const char* directory);
