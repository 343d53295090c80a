// Restart and reset: dropping what start-up built, once no request runs.
//
// Lock order in a restart: the thread map (released again), the restart
// lock as writer (requests hold it as readers for their whole run, so having
// it means no request is inside the engine), then the global mutex.
#include <unistd.h>

#include <mutex>

#include "engine/core/global/gglobal.h"
#include "engine/core/trace/gtrace_module.h"
#include "engine/core/trace/thread_tracer_hooks.h"
#include "engine/foundation/errors/glog.h"
#include "engine/foundation/time/gdatetime.h"
#include "platform/crypto/imported_key_cache.h"
#include "platform/threads/thread_id.h"

namespace {

constexpr uint32_t kRestartWriteLockMs = 5000;
constexpr uint32_t kRestartMutexMs = 500;
constexpr char kRestartNotice[] =
    "The application is currently being restarted.\nPlease wait a moment and then try again!";
constexpr char kHandedOverNotice[] =
    "The application has been handed over to a newer process of its instance, which serves it now.\n"
    "This process serves it again once its host is restarted.";

GStr LocalNowText() {
  GDateTime now;
  now.SetNow();
  return now.Format();
}

}  // namespace

void GGlobal::CountRunningRequests(int& long_running, int& normal) {
  long_running = 0;
  normal = 0;
  std::lock_guard<GCriticalSection> guard(threadcs_);
  for (const auto& [id, thread] : threads_) {
    if (!thread->HasCurrentRequest()) continue;
    ++(thread->IsRestartAware() ? long_running : normal);
  }
}

bool GGlobal::Restart() {
  GTraceModule trace(ThreadTracer(), "GGlobal::Restart");
  int long_running = 0;
  int normal = 0;
  CountRunningRequests(long_running, normal);
  trace.Printf("Found %d long-running and %d normal requests", long_running, normal);
  if (long_running > 0 || normal > 0) return false;

  trace.Printf("Obtaining restart writelock");
  GRWLock::GWriteLock writing(restart_lock_, kRestartWriteLockMs);
  if (!writing) {
    trace.Printf("Timeout while waiting - retry later..");
    return false;
  }
  if (shutting_down_.load()) return true;
  if (GTracer* tracer = ThreadTracer()) tracer->Rename("restart.old");
  trace.Printf("Restart writelock obtained");

  GMutex::GLock lock(GetMutex(), kRestartMutexMs);
  if (!lock) {
    trace.Printf("Failed to get mutex - retry later..");
    return false;
  }
  {
    std::lock_guard<GCriticalSection> guard(health_lock_);
    halt_text_ = kRestartNotice;
    halted_.store(true);
  }
  if (BackgroundWorker* bg = bgthread_.load()) bg->CloseLogfiles();
  Reset();
  const int32_t count = restart_count_.fetch_add(1) + 1;
  restart_scheduled_.store(false);
  const GStr date = LocalNowText();
  {
    std::lock_guard<GCriticalSection> guard(members_lock_);
    restarted_date_ = date;
  }
  GLog::AppendError(GStr::Format("%-20s %s (#%d)", "Restarted:", date.c_str(), static_cast<int>(count)));
  return true;
}

void GGlobal::StayHandedOver() {
  // Logged first: a request that is answered with the notice finds the line.
  GLog::AppendError(GStr::Format("handed over %.128s, pid %d: a newer process serves it", module_name_.c_str(),
                                 static_cast<int>(getpid())));
  std::lock_guard<GCriticalSection> guard(health_lock_);
  halt_text_ = kHandedOverNotice;
}

void GGlobal::Reset() {
  // A restart halts the engine first: after a failed start, with nothing
  // to drop, the halt must go all the same, or the next start would succeed
  // and still turn every request away.
  halted_.store(false);
  if (!initialised_.load()) return;
  DropSharedParts();
  // Keys imported from key texts are the old engine's: a restarted engine
  // imports (and checks) what it uses again.
  platform::ImportedKeys().Clear();
  // The registry itself stays (its tables are the program's); its run
  // statistics start again with the engine.
  if (FunctionRegistry* functions = CurrentFunctionRegistry()) functions->ResetStatistics();
  // The sysinfo access list stays: it is rebuilt only by LoadSettings, and
  // an engine between reset and start must not open the pages to everyone.
  GLog::Reset();
  initialised_.store(false);
}

void GGlobal::DropSharedParts() {
  GTraceModule trace(ThreadTracer(), "GGlobal::Reset");
  trace.Printf("Dropping database contexts");
  {
    GMutex::GLock lock(GetMutex(), platform::kInfinite);
    // The default context too: its idle connections belong to the
    // environment deleted next.
    if (DBLayerContext* context = default_context_.exchange(nullptr)) context->Release();
    contexts_.clear();
  }
  delete db_env_.exchange(nullptr);

  trace.Printf("Deleting global cache");
  {
    std::lock_guard<GCriticalSection> guard(members_lock_);
    components_.reset();
    identities_.reset();
    params_.reset();
    error_texts_.reset();
    translation_.reset();
  }
  delete cache_.exchange(nullptr);
  delete request_semaphore_.exchange(nullptr);

  // Every per-thread object but the background thread's: the calling
  // thread of a restart is the background thread, which goes on running.
  BackgroundWorker* bg = bgthread_.load();
  const unsigned long keep = bg ? bg->GetThreadId() : 0;
  trace.Printf("Deleting threads");
  {
    std::lock_guard<GCriticalSection> guard(threadcs_);
    for (auto entry = threads_.begin(); entry != threads_.end();) {
      if (keep != 0 && entry->first == keep) {
        ++entry;
        continue;
      }
      delete entry->second;
      entry = threads_.erase(entry);
    }
    for (GThread* thread : retired_threads_) delete thread;
    retired_threads_.clear();
  }
  RenewThreadSlots();
}

GStr GGlobal::GetRestartedDate() { return ReadMember(restarted_date_); }

GStr GGlobal::GetCacheFlushedDate() { return ReadMember(cache_flushed_date_); }
