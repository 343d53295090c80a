// At the first start of the engine: the traces a crashed run left behind go
// into the error log, and old finished traces are cleared away.
//
// In `log_directory`, of the regular files whose names begin with "tmp_" (any
// case):
// - one not ending in ".trc" (a finished trace) is deleted when it was last
//   written more than seven days ago;
// - one ending in ".trc" was open when its process ended, unless a live
//   tracer still holds its flock (another process of the instance, during a
//   hand-over): such a file is left alone. Every other one is copied into the
//   error log between "Previous Program Crash Detected" and "End of crash
//   recovery log" lines, under "--- Tracefile <name> dated <time>: ---", and
//   deleted. A file over 150 kB is shortened to its first 50 lines (read 255
//   characters at a time), a notice, and its last 100 kB from a line start.
// Without an error log nothing is copied or deleted; it never raises.
#pragma once

#include "engine/foundation/text/gstr.h"

void RecoverCrashTraces(const GStr& log_directory);
