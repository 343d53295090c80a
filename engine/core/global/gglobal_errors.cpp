// The errors the application object raises for the whole engine: a mutex
// that timed out (W002, with what the other threads were doing), a damaged
// application data file (C005), and memory exhaustion (W004).
#include <mutex>
#include <new>

#include "engine/core/global/gglobal.h"
#include "engine/core/trace/gtrace_module.h"
#include "engine/core/trace/thread_tracer_hooks.h"
#include "engine/foundation/errors/gerrmsg.h"
#include "engine/foundation/errors/gfatalexc.h"
#include "engine/foundation/hooks/trace_hooks.h"
#include "platform/threads/thread_id.h"

void GGlobal::ThrowMutexTimeout(const char* source, int line) {
  GTraceModule trace(ThreadTracer(), "GGlobal::ThrowMutexTimeout", "file='%s', line=%d", source, line);
  RaiseMutexTimeout(GStr::Format("%s:%d", source, line));
}

void GGlobal::ThrowMutexTimeout(const char* location) {
  GTraceModule trace(ThreadTracer(), "GGlobal::ThrowMutexTimeout", "location='%s'", location);
  RaiseMutexTimeout(location);
}

void GGlobal::RaiseMutexTimeout(const GStr& location) {
  refptr<GErrMsg> error = new GErrMsg('W', 2, nullptr, location.c_str());
  error->SetAttr("threadinfo", CollectThreadInfo());
  throw new GFatalExc(error);
}

// Every thread's trace is kept as erroneous; the stacks of the threads other
// than the calling one say who may hold the lock.
GStr GGlobal::CollectThreadInfo() {
  if (!threadcs_.TryLockFor(kThreadInfoWaitMs)) {
    TraceLine("_threadcs locked, unable to fetch info about other threads!");
    return GStr();
  }
  std::lock_guard<GCriticalSection> guard(threadcs_, std::adopt_lock);
  const unsigned long self = platform::CurrentThreadId();
  GStr info;
  for (const auto& [id, thread] : threads_) {
    TraceLine("Getting info for thread %lX", id);
    GTracer* tracer = thread->GetTracer();
    if (!tracer) continue;
    tracer->MarkError();
    if (id == self) continue;
    const GStr dump = tracer->GetStackDump();
    if (!dump.IsEmpty()) info += GStr::Format("Stack dump of thread %4lX:\n", id) + dump + "\n";
  }
  return info;
}

void GGlobal::ThrowInvalidDataFile(const char* detail) {
  refptr<GErrMsg> error = new GErrMsg('C', 5);
  error->SetAttr("file", GetSettings().data_file);
  if (detail) error->AddDebugInfo(detail);
  throw new GFatalExc(error);
}

// Raises W004 for the allocation that failed. When the error itself cannot
// be made, the exception carries none; when not even that can be made (or
// the report's own allocation fails on the way), plain std::bad_alloc.
void GGlobal::OutOfMemoryHandler() {
  thread_local bool raising = false;
  if (raising) throw std::bad_alloc();
  raising = true;
  GFatalExc* exception = nullptr;
  try {
    refptr<GErrMsg> error;
    try {
      error = new GErrMsg('W', 4);
    } catch (const std::bad_alloc&) {
    }
    exception = new GFatalExc(error.get());
  } catch (...) {
    raising = false;
    throw std::bad_alloc();
  }
  raising = false;
  throw exception;
}
