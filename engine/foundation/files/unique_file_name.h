// New, empty files with names no other file has, in the temporary directory.
#pragma once

#include <cstdint>
#include <functional>

#include "engine/foundation/text/gstr.h"

// Where the random part of the names comes from; 32 bits a call.
using RandomSource = std::function<uint32_t()>;

// Creates an empty file in GetTempDir() and returns its path: the directory,
// "/", `prefix` and sixteen upper-case hexadecimal digits (64 random bits,
// two draws), so that no page can guess the name another one was given. A
// name that is taken is drawn again. The file is created exclusively, never
// through a symbolic link, with mode 0600, so no one else's file is ever
// taken over. A failure other than a taken name raises a GFuncExc with R015
// and "description" the system's text; after 99999 taken names R015 with
// "Failed to generate unique name". GetTempDir's R013 passes on.
GStr MakeUniqueFileName(const char* prefix);
// The same with the random numbers from `random` (by default the kernel's).
GStr MakeUniqueFileName(const char* prefix, const RandomSource& random);
