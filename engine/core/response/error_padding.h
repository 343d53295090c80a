// Error pages are padded past 512 bytes: some browsers show their own
// "friendly" page instead of a short error body.
#pragma once

#include <cstdint>

#include "engine/foundation/buffers/gdatabuffer.h"

inline constexpr int kErrorPaddingLimit = 512;
inline constexpr int kErrorPaddingLine = 64;  // 63 blanks and LF

// Appends padding lines while `sent` + the buffered bytes are at most 512.
// Each line is written with a sync flush, so that a compressing buffer grows
// with every line (a plain one ignores it).
void PadErrorBody(GDataBuffer& buffer, int64_t sent);
