// What a per-thread object (GThread) asks of the application object it
// belongs to. The application object implements it.
#pragma once

#include <cstdint>

#include "common/refptr.h"
#include "engine/core/cache/gcache.h"
#include "engine/core/ecb/extension_control_block.h"
#include "engine/core/thread/thread_request.h"
#include "engine/core/trace/trace_environment.h"

class GThread;

class ThreadApplication {
 public:
  virtual ~ThreadApplication() = default;
  // Where the thread's tracer writes, and with which options; null: nowhere.
  virtual TraceEnvironment* GetTraceEnvironment() = 0;
  // The engine clock: seconds since the epoch, as last refreshed.
  virtual int64_t GetClock() const = 0;
  // A new request for `ecb`, served by `thread`; for a null `ecb` the
  // thread's request without control block. Null when the application has
  // no request layer.
  virtual refptr<ThreadRequest> CreateRequest(EXTENSION_CONTROL_BLOCK* ecb, GThread& thread) = 0;
  // The object cache, made on first use; null when it cannot be had.
  virtual GCache* GetCache() = 0;
};
