// The digest a packaged application data file ends with: the lower-case
// hexadecimal MD5 of a signature text (the instance's "datafile signature")
// followed by every byte of the file before the digest. It tells a file the
// packager made, and made whole, from a damaged or cut one; anyone with the
// program can make one, so it proves nothing about who made the file.
#pragma once

#include <cstdint>

#include "engine/foundation/text/gstr.h"

inline constexpr int kDataFileDigestLength = 32;

// The digest of `signature` and the first `body_length` bytes read from `fd`
// (from its current position); the reading stops early at the end of the
// file or a failed read.
GStr DataFileDigest(int fd, int64_t body_length, const GStr& signature);
