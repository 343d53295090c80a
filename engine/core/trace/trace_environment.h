// What a tracer needs of the application: where trace files go, which trace
// options are in force, and whether the application has been halted.
//
// The application object implements it; a tracer made without one writes no
// file. Called from the traced thread at the end of each outermost scope, so
// the answers must be cheap and thread-safe.
#pragma once

#include <cstdint>

#include "engine/foundation/text/gstr.h"

// The bits of the "trace options" setting; 0 switches tracing off.
enum TraceOption : int32_t {
  kTraceScopes = 0x0001,     // entry and exit lines of trace scopes
  kTraceArguments = 0x0002,  // a scope's argument text on its entry line
  kTracePrintf = 0x0004,     // the lines of GTraceModule::Printf
  kTraceLines = 0x0008,      // the lines of GTracer::WriteLine
  kTraceDurations = 0x0100,  // milliseconds since the outermost scope began, and durations
  kTraceUnbuffered = 0x1000, // every line flushed to the file at once
};

class TraceEnvironment {
 public:
  virtual ~TraceEnvironment() = default;
  // The log directory ("": no trace files).
  virtual GStr GetLogDirectory() = 0;
  // The trace options in force: the run-time override when one is set, else
  // the setting.
  virtual int32_t GetTraceOptions() = 0;
  // True once the application has been marked unhealthy: finished traces are
  // then kept as "halted_<time>_<thread>.err".
  virtual bool IsHalted() = 0;
};
