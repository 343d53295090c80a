// Human-readable sizes, durations and memory dumps for the system pages,
// statistics and corruption reports.
#pragma once

#include <cstdint>

#include "engine/foundation/text/gstr.h"

// A byte count in units of 1024: "1023", "1.00k", "10.0k", "100k", "1.00M",
// ..., "1.00G". Two decimals below 10 units, one below 100, none below 1024
// units; gigabytes always with two.
GStr FormatSize(double bytes);

// Seconds as days, hours, minutes and seconds without separators, leading
// parts only when they are not zero: 7 "07s", 125 "02m05s", 90061
// "1d01h01m01s".
GStr FormatDuration(int64_t seconds);

// A memory dump, 8 bytes a line: four blanks, the offset "%04X: ", "%02X " per
// byte, a tab and the bytes as characters ('.' for what is not printable
// ASCII), then a line feed. A last partial line pads its offset and hex part
// to the 30 characters of a full one. "" for a null block or a length of 0.
GStr HexDump(const void* address, int length);
