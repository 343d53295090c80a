// The error-log entry of a processor exception, in the form of the engine's
// other exception reports (W021 "Microsoft Exception detected"), made without
// allocating so that a signal handler can write it:
//
//   [2026-12-10 19:45:10.123 {1A2B}] Exception in thread 1A2B:
//   	Fatal W021: Microsoft Exception detected
//   Got Microsoft Exception 0xC0000005 at address 0x55D0C0FFEE12.<br>
//   Additional parameters are: 0x0001, 0x0000
//   SIGSEGV: the process ends here without a core dump: its core size limit is 0 (ulimit -c).
//
// The last line says what the kernel does with the process's memory, as
// `core_dump` (platform/process/core_dump.h) tells it.
#pragma once

#include <cstdint>

#include "engine/core/crash/processor_exception.h"
#include "engine/core/crash/signal_safe_text.h"
#include "platform/process/core_dump.h"

// `micros`: the time of day (microseconds since the epoch), shown in the zone
// `utc_offset_seconds` east of UTC.
void FormatProcessorExceptionReport(SignalSafeText& text, const ProcessorException& exception, int signal,
                                    unsigned long thread_id, int64_t micros, int64_t utc_offset_seconds,
                                    platform::CoreDump core_dump);
