// The names of trace files in the log directory.
//
// A trace is written as "tmp_<thread id>_<digit>.trc" (the kernel's thread id
// in upper-case hex, the rotation digit 0-9) and renamed when its outermost
// scope ends; a name that still ends in ".trc" at start-up was cut off by a
// crash. Names are engine text (the system code page); the helpers that
// touch the file system convert them for it.
#pragma once

#include "engine/foundation/text/gstr.h"

// `directory` + "/" + `name` (no second slash when the directory ends in one).
GStr JoinLogPath(const GStr& directory, const char* name);

// The directory part of `path`, without the last "/" ("" when there is none).
GStr DirectoryOf(const GStr& path);

// "<log directory>/tmp_<thread id>_0.trc".
GStr TraceFileName(const GStr& log_directory, unsigned long thread_id);

// `path` with the extension of its file name (from the last '.') replaced by
// `extension`, or with it added when the file name has none.
GStr WithExtension(const GStr& path, const char* extension);

// Writes the rotation digit as the character before the file name's last '.'.
void SetRotationDigit(GStr& path, int digit);

// True for a name a script may give a finished trace: not empty, no path
// separator ('/' or '\'), no drive letter ("D:..."), and neither "." nor "..",
// so the file stays in the log directory.
bool IsPlainFileName(const char* name);

// The name a finished trace is renamed to: `target` itself when no file has
// that name or the file there could be removed; otherwise the first of
// "base(1).ext" ... "base(10).ext" (".txt" for a name without extension)
// that is free or could be freed; the last one tried when none could.
GStr FreeRenameTarget(const GStr& target);
