// Running a helper program (rrdtool) with a time limit.
#pragma once

#include <vector>

#include "engine/foundation/text/gstr.h"

// The one variable in the child's environment: the font rrdtool draws with.
inline constexpr char kRrdDefaultFont[] = "RRD_DEFAULT_FONT=/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";

// Runs argv[0] (a path; no search path, no shell) with the arguments exactly
// as given (text in the system code page, handed on in UTF-8), no inherited
// descriptors, kRrdDefaultFont as its whole environment and the process's own
// account, and waits at most `seconds` (at least 1). Returns "" when it
// exited with 0, else the message:
//   "Exec of <program> returned <n>" (a child ended by signal n returned 128 + n);
//   "Exec of <program> failed: <system error text>" when it could not start;
//   "Exec of <program> timed out after <seconds> seconds": it was killed
//   (SIGKILL) and reaped, and "Timeout while exec of <program>: killing
//   subprocess" went to the error log.
// Never raises for the child.
GStr ExecWithTimeout(const std::vector<GStr>& argv, int seconds);
