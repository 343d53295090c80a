// What the system-information pages read of the application object: the
// thread map and the database contexts, each under its own lock.
#include <mutex>
#include <vector>

#include "engine/core/global/gglobal.h"
#include "engine/core/trace/gtrace_module.h"
#include "engine/core/trace/thread_tracer_hooks.h"
#include "engine/foundation/sync/gmutex.h"

// Answers lookups into the application object's live state: its threads, the requests they serve
// and its database contexts. The visitor runs with threadcs_ held, so the map cannot change under
// it, and other users of the map wait until it returns. The context calls wait at most
// global_wait_ms_ for the global mutex and throw on timeout.
void GGlobal::VisitThreads(const std::function<void(unsigned long id, GThread* thread)>& visit, size_t* buckets) {
  std::lock_guard<GCriticalSection> guard(threadcs_);
  if (buckets) *buckets = threads_.bucket_count();
  for (const auto& [id, thread] : threads_) visit(id, thread);
}

refptr<ThreadRequest> GGlobal::FindServedRequest(unsigned long id) {
  std::lock_guard<GCriticalSection> guard(threadcs_);
  const auto found = threads_.find(id);
  if (found == threads_.end() || !found->second) return nullptr;
  return found->second->GetServedRequest();
}

refptr<DBLayerContext> GGlobal::FindDefaultContext() {
  GMutex::GLock lock(GetMutex(), global_wait_ms_);
  if (!lock) ThrowMutexTimeout("global", __LINE__);
  return default_context_.load(std::memory_order_acquire);
}

std::vector<refptr<DBLayerContext>> GGlobal::GetNamedContexts() {
  GMutex::GLock lock(GetMutex(), global_wait_ms_);
  if (!lock) ThrowMutexTimeout("global", __LINE__);
  return contexts_;
}

void GGlobal::FlushDBContexts() {
  GTraceModule trace(ThreadTracer(), "GGlobal::FlushDBContexts");
  {
    GMutex::GLock lock(GetMutex(), global_wait_ms_);
    if (!lock) ThrowMutexTimeout("global", __LINE__);
    trace.Printf("Flushing all database contexts");
    // default_context_ is a raw pointer owning one reference; exchange takes it out, so that
    // reference is released once.
    if (DBLayerContext* context = default_context_.exchange(nullptr)) context->Release();
    contexts_.clear();
  }
  // Runs after the block has released the mutex taken above.
  GetDBContext(nullptr, nullptr, false);
}
