// The background thread's collection, and the reloads of every cached
// object or of one table's metadata.
#include <memory>
#include <mutex>

#include "engine/core/global/gglobal.h"
#include "engine/core/trace/gtrace_module.h"
#include "engine/core/trace/thread_tracer_hooks.h"
#include "engine/foundation/errors/exception_report.h"
#include "engine/foundation/time/gdatetime.h"

namespace {

// The pass number modulo kRounds picks the periodic step: pass 12 flushes the query log, 14
// collects the rates, 16 the cache, 18 the contexts, and 20 is the session expiry round.
constexpr int kRounds = 10;
constexpr int kSessionExpiryRound = 0;
constexpr int kQueryLogRound = 2;
constexpr int kRatesRound = 4;
constexpr int kCacheRound = 6;
constexpr int kContextsRound = 8;
constexpr double kCollectionBudgetMs = 30000;
constexpr uint32_t kContextsMutexMs = 1000;

}  // namespace

// A thorough pass runs the periodic steps without waiting for their round, but it still stops at
// the CollectThreads and time checks, and the log flushes still need a quiet default context.
void GGlobal::GC(bool thorough) {
  GTraceModule trace(ThreadTracer(), "GGlobal::GC", "thorough=%s", thorough ? "true" : "false");
  const int round = static_cast<int>((gc_passes_.fetch_add(1, std::memory_order_relaxed) + 1) % kRounds);
  if (GSessionManager* sessions = session_manager_.load()) {
    sessions->GC(thorough || round == kSessionExpiryRound, false);
  }
  dns_cache_->GC();
  if (std::shared_ptr<DBRequestLog> requests = GetRequestLog(); requests && IsDefaultContextQuiet()) {
    requests->Flush(false);
  }
  if (!CollectThreads()) return;
  // A periodic step cut off here is not made up in the next pass; ordinary passes reach its round
  // again ten passes later.
  if (BackgroundRunTime() > kCollectionBudgetMs) {
    trace.Printf("Running too slowly (server under high load) - aborting background run");
    return;
  }
  if (std::shared_ptr<DBQueryLog> queries = GetQueryLog();
      queries && (thorough || round == kQueryLogRound) && IsDefaultContextQuiet()) {
    queries->Flush(false);
  }
  if (thorough || round == kRatesRound) rates_.GC();
  if (GCache* cache = cache_.load(); cache && (thorough || round == kCacheRound)) cache->GC();
  if (thorough || round == kContextsRound) CollectContexts();
}

void GGlobal::CollectSessionsFinally(GSessionManager& sessions) {
  GTraceModule trace(ThreadTracer(), "GGlobal::CollectSessionsFinally");
  // The store's statements run on the calling thread's engine thread.
  GetThread(true);
  trace.Printf("Flushing sessions prior to deinitialization");
  // GFatalExc is thrown by pointer, so the handler has to own it. Reporting it here lets
  // deinitialization go on when the final flush fails.
  try {
    sessions.GC(false, true);
  } catch (GFatalExc* raised) {
    std::unique_ptr<GFatalExc> owned(raised);
    ReportToErrorLog(*owned);
  }
  trace.Printf("Deleting session manager");
}

// Having no default context counts as quiet; otherwise one active connection still passes and two
// do not.
bool GGlobal::IsDefaultContextQuiet() {
  constexpr int32_t kBusyConnections = 2;
  const refptr<DBLayerContext> context = FindDefaultContext();
  return context == nullptr || context->GetActiveConnections() < kBusyConnections;
}

double GGlobal::BackgroundRunTime() {
  BackgroundWorker* bg = bgthread_.load();
  return bg ? bg->GetRunTime() : 0;
}

void GGlobal::CollectContexts() {
  // Waits a second at most, then gives up without an error and leaves the contexts to a later
  // pass.
  GMutex::GLock lock(GetMutex(), kContextsMutexMs);
  if (!lock) return;
  auto collect = [](DBLayerContext& context) {
    context.CheckSanity();
    context.GC();
  };
  // The default context is not kept in contexts_, so it needs its own call.
  if (DBLayerContext* context = default_context_.load()) collect(*context);
  for (const refptr<DBLayerContext>& context : contexts_) collect(*context);
}

// Drops the contexts under the global mutex and rebuilds after that block has released it:
// InitAllTables makes the default context anew through GetDBContext, while named ones come back
// when next asked for.
void GGlobal::SetAllDirty() {
  GTraceModule trace(ThreadTracer(), "GGlobal::SetAllDirty");
  {
    GMutex::GLock lock(GetMutex(), global_wait_ms_);
    if (!lock) ThrowMutexTimeout("global", __LINE__);
    if (GCache* cache = cache_.load()) cache->SetAllDirty();
    if (refptr<GCErrors> errors = GetErrorTexts()) errors->Validate();
    if (refptr<GCParam> params = GetParams()) params->Validate();
    if (refptr<GCTranslation> translation = ReadMember(translation_)) translation->Validate();
    if (refptr<GCComponents> components = GetComponents()) components->Validate();
    if (refptr<GCIdentity> identities = GetIdentities()) identities->Validate();
    trace.Printf("Flushing all database contexts");
    // Gives back the reference MakeDefaultContext added for the member; a caller holding its own
    // refptr keeps the old context alive.
    if (DBLayerContext* context = default_context_.exchange(nullptr)) context->Release();
    contexts_.clear();
    GDateTime now;
    now.SetNow();
    std::lock_guard<GCriticalSection> guard(members_lock_);
    cache_flushed_date_ = now.Format();
  }
  InitAllTables(false);
  if (BackgroundWorker* bg = GetBackgroundThread(false)) bg->RequestTableRefresh();
}

// Named contexts are covered only if already made, whereas a configured default context is made
// here when absent. A mutex timeout raises after the default context has been done.
void GGlobal::ReinitTable(const char* table) {
  GTraceModule trace(ThreadTracer(), "GGlobal::ReinitTable", "tablename = '%s'", table);
  if (refptr<DBLayerContext> context = GetDBContext(nullptr, nullptr, false)) context->DBTable(table, false, true);
  GMutex::GLock lock(GetMutex(), global_wait_ms_);
  if (!lock) ThrowMutexTimeout("global", __LINE__);
  for (const refptr<DBLayerContext>& context : contexts_) context->DBTable(table, false, true);
}
