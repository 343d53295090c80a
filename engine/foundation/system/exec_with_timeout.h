// Running a helper program (rrdtool) with a time limit.
#pragma once

#include <vector>

#include "engine/foundation/text/gstr.h"

// The child's whole environment: a plain search path, messages and numbers
// in the C locale (rrdtool writes "0.5", never "0,5"), and the font rrdtool
// draws with, a fontconfig name (a file path is not understood and gives a
// proportional font, which breaks the tab stops of the graph legends).
inline const char* const kHelperEnvironment[] = {
    "PATH=/usr/local/bin:/usr/bin:/bin",
    "LANG=C",
    "RRD_DEFAULT_FONT=DejaVu Sans Mono",
};

// Runs argv[0] (a path; no search path, no shell) with the arguments exactly
// as given (text in the system code page, handed on in UTF-8), no inherited
// descriptors, kHelperEnvironment as its whole environment and the process's own
// account, and waits at most `seconds` (at least 1). Returns "" when it
// exited with 0, else the message:
//   "Exec of <program> returned <n>" (a child ended by signal n returned 128 + n);
//   "Exec of <program> failed: <system error text>" when it could not start;
//   "Exec of <program> timed out after <seconds> seconds": it was killed
//   (SIGKILL) and reaped, and "Timeout while exec of <program>: killing
//   subprocess" went to the error log.
// Never raises for the child.
GStr ExecWithTimeout(const std::vector<GStr>& argv, int seconds);
