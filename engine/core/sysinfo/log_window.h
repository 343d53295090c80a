// The log viewer's text: a window of a log file, by default its last
// megabyte, or from and to a moment (found by FindLogTimestamp), optionally
// only the lines a regular expression matches.
//
// The window is a byte range that starts at a line start; lines are read in
// pieces of up to 4095 characters, and a line that matched is written whole.
// The expression runs under PCRE2's match and depth limits: a line on which
// it gives up is not shown, and the text ends saying how many were skipped.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string_view>

#include "engine/foundation/text/gstr.h"

struct LogWindowOptions {
  int64_t kbytes = 1024;  // the window's size when only one end is given
  GStr from;              // date-time texts; "" for none
  GStr to;
  GStr match;             // a regular expression; "" shows every line
};

// Writes the window of `file` (open for reading) through `write`.
void WriteLogWindow(FILE* file, const LogWindowOptions& options, const std::function<void(std::string_view)>& write);
