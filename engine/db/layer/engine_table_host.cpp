/*
 * Answers the table directories' questions by looking up the application object or the calling
 * thread's state anew on each call, so the one static host needs no state of its own. Without an
 * application object the calls fall back: the wait runs as it is, no background thread is
 * reported, the run time is 0 and no name is cached.
 */
#include "engine/db/layer/engine_table_host.h"

#include "engine/core/cache/object_cache_layer.h"
#include "engine/core/global/background_worker.h"
#include "engine/core/global/gglobal.h"
#include "engine/db/statement/db_thread.h"
#include "platform/threads/thread_id.h"

EngineTableHost& EngineTableHost::Get() {
  static EngineTableHost host;
  return host;
}

void EngineTableHost::WaitIdle(uint32_t, const std::function<void()>& wait) {
  GGlobal* global = GGlobal::Current();
  if (!global) return wait();
  // As GGlobal::Sleep: a waiting request does not count as an active one.
  global->UpdateLoad(global->AddActiveCount(-1));
  wait();
  global->UpdateLoad(global->AddActiveCount(1));
}

bool EngineTableHost::KeepBackgroundThread() {
  GGlobal* global = GGlobal::Current();
  // Start-up holds the global mutex, which the background pass needs.
  if (!global || !global->IsInitialised()) return false;
  BackgroundWorker* background = global->GetBackgroundThread(true);
  // The background thread's own lookups cannot wait for itself.
  return background && background->GetThreadId() != platform::CurrentThreadId();
}

void EngineTableHost::RequestTableRefresh() {
  GGlobal* global = GGlobal::Current();
  if (BackgroundWorker* background = global ? global->GetBackgroundThread(false) : nullptr) {
    background->RequestTableRefresh();
  }
}

double EngineTableHost::GetBackgroundRunTime() {
  GGlobal* global = GGlobal::Current();
  return global ? global->BackgroundRunTime() : 0;
}

// A name the cache already holds is left as it is, so repeated calls are harmless to an existing
// object. Otherwise a plain object is inserted under the name, provided the object cache layer
// could make one.
void EngineTableHost::KeepCachedName(const GStr& name) {
  GGlobal* global = GGlobal::Current();
  GCache* cache = global ? global->GetCache() : nullptr;
  if (!cache || cache->GetObj(name.c_str(), nullptr, nullptr, true)) return;
  if (refptr<GCacheObj> made = ObjectCache().MakePlainObject(name.c_str(), nullptr)) cache->InsertObj(made.get());
}

bool EngineTableHost::IsRequestActive() { return !CurrentDBThread().IsRequestGone(); }
