// The requests the engine's threads are serving, found by number or listed.
#include <mutex>

#include "engine/core/global/gglobal.h"
#include "engine/core/trace/gtrace_module.h"
#include "engine/core/trace/thread_tracer_hooks.h"

// Scans the thread map under threadcs_ for the requests its threads hold, returning the first with
// a given number (null if there is none) or collecting statistics into a list.
refptr<ThreadRequest> GGlobal::FindRequestById(int32_t number) {
  std::lock_guard<GCriticalSection> guard(threadcs_);
  for (const auto& [id, thread] : threads_) {
    refptr<ThreadRequest> request = thread->GetReq();
    if (request && request->GetRequestNumber() == number) return request;
  }
  return nullptr;
}

refptr<ZenItem> GGlobal::FindRequests(GSession* session) {
  GTraceModule trace(ThreadTracer(), "GGlobal::FindRequests");
  refptr<ZenItem> list = new ZenItem();
  list->SetList();
  std::lock_guard<GCriticalSection> guard(threadcs_);
  for (const auto& [id, thread] : threads_) {
    refptr<ThreadRequest> request = thread->GetReq();
    if (!request || request->GetRequestNumber() < 1) continue;
    // A request with closed output is listed only if it carries on without its client.
    if (!request->IsOutputOpen() && !request->IsIgnoringClientDisconnect()) continue;
    // A null session lists the requests of every session.
    if (session && request->GetSession() != session) continue;
    refptr<ZenItem> stats = request->GetStats();
    list->AddToList(stats.get(), nullptr, true);
  }
  return list;
}
