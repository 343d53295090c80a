// Where the foundation writes its failure lines (failed lock waits, failed
// semaphore releases) before and apart from the error log file: one function,
// standard error by default. The error log installs itself here at start-up,
// so these lines reach the log file like every other error.
#pragma once

#include "engine/foundation/text/gstr.h"

using GErrorLogSink = void (*)(const GStr& message);

// Installs `sink` for the whole process; null returns to standard error. The
// sink may be called from any thread at once and must not take a lock that
// may be held while waiting for one of the engine's locks.
void SetErrorLogSink(GErrorLogSink sink);

// Hands `message` (one entry, without a trailing line feed) to the sink.
void AppendErrorLog(const GStr& message);
