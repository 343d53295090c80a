/*
 * Builds and takes down the application object and carries the host's requests through it. The
 * constructor makes the object current and installs static functions as hooks for other layers;
 * these find the object again through Current(). ProcessRequest holds the read side of
 * restart_lock_ while a request runs, and Shutdown takes the write side once, so it waits for
 * running requests as well as for a restart. The clock and the counts are atomics that request
 * threads share without a lock.
 */
#include "engine/core/global/gglobal.h"

#include <unistd.h>

#include <chrono>
#include <thread>
#include <utility>

#include "engine/core/comlayer/com_cache_layer.h"
#include "engine/core/crash/processor_exception_handler.h"
#include "engine/foundation/errors/error_catalog.h"
#include "engine/foundation/errors/glog.h"
#include "engine/foundation/hooks/request_view.h"
#include "engine/foundation/hooks/thread_error_state.h"
#include "engine/foundation/hooks/trace_hooks.h"
#include "engine/values/expand/expression_error_texts.h"
#include "engine/values/expr/loop_condition.h"
#include "engine/values/host/values_thread.h"
#include "engine/values/scopes/loop_conditions.h"
#include "platform/files/executable_path.h"
#include "platform/time/clock.h"

namespace {

std::atomic<GGlobal*> current_global{nullptr};

constexpr char kUnnamedModule[] = "unnamed.dll";
constexpr char kDefaultSysinfoAcl[] = "127.0.0.1";

// A given name wins; otherwise a hosted engine uses the path of its executable, and the fixed name
// stands in when that is empty or the engine is not hosted.
GStr ModuleName(bool hosted, const char* name) {
  if (name) return GStr(name);
  const std::string program = hosted ? platform::CurrentExecutablePath() : std::string();
  return program.empty() ? GStr(kUnnamedModule) : GStr(program.c_str());
}

std::shared_ptr<const HostAcl> DefaultSysinfoAcl() {
  auto acl = std::make_shared<HostAcl>();
  acl->Add(kDefaultSysinfoAcl);
  return acl;
}

}  // namespace

// The initialisers keep the application and the new-handler found in place, because the destructor
// puts them back.
GGlobal::GGlobal(bool hosted, const char* name)
    : hosted_(hosted),
      module_name_(ModuleName(hosted, name)),
      previous_application_(Application()),
      previous_new_handler_(std::set_new_handler(&GGlobal::OutOfMemoryHandler)),
      slot_generation_(NewSlotGeneration()),
      sysinfo_acl_(DefaultSysinfoAcl()),
      dns_cache_(std::make_unique<DNSCache>()),
      last_load_update_ms_(static_cast<int64_t>(platform::CurrentClock().MonotonicMs())) {
  RegisterBuiltinErrorCatalogs();
  RefreshClock();
  // Read after RefreshClock, which has just set the clock.
  started_at_ = clock_.load(std::memory_order_relaxed);
  // Set before the hooks below are installed, since they reach the object through Current().
  current_global.store(this);
  InstallApplication(this);
  // Captures nothing and asks Current() on each call, so it answers null once no application is
  // current instead of using a deleted one.
  InstallRfsStoreProvider([]() -> std::shared_ptr<RfsStore> {
    GGlobal* global = Current();
    return global ? global->GetRfsStore() : nullptr;
  });
  InstallDNSCache(dns_cache_.get());
  InstallThreadStateProvider(&GGlobal::CurrentThreadState);
  InstallValuesThreadProvider(&GGlobal::CallingValuesThread);
  InstallExpressionErrorTexts(true, &GGlobal::LookupErrorText);
  InstallLoopConditionEvaluator(&EvaluateLoopCondition);
  InstallProcessorExceptionHandlers(&GGlobal::FlushTracesAfterFault);
  UpdateProcessorExceptionLog();
}

void GGlobal::Shutdown() {
  // Set before waiting for the lock, so that a restart which gets the lock afterwards already sees
  // it.
  shutting_down_.store(true);
  // A restart the background thread runs (it drops every other thread's
  // object) ends first; one that starts later finds the shut-down and
  // leaves everything as it is.
  { GRWLock::GWriteLock restart_done(restart_lock_, platform::kInfinite); }
  // Stopped outside the global mutex, which the thread may be waiting for.
  std::vector<std::unique_ptr<BackgroundWorker>> ending;
  {
    GMutex::GLock lock(GetMutex(), platform::kInfinite);
    // The exchange empties the slot, so no other caller can take the same worker; it joins the
    // retired ones and all are stopped alike.
    if (BackgroundWorker* bg = bgthread_.exchange(nullptr)) retired_background_.emplace_back(bg);
    ending.swap(retired_background_);
  }
  // The workers are deleted when `ending` goes out of scope, after each has been stopped.
  for (const auto& bg : ending) bg->Stop();
}

// Shut-down: the background thread ends first, while everything it uses
// is still there; then what the engine built goes, and last what this
// object installed.
GGlobal::~GGlobal() {
  Shutdown();
  // May be null, as the calling thread need not have an object; hence the checks before each
  // rename.
  GThread* caller = GetThread(false);
  if (caller) caller->GetTracer()->Rename("unload.trc");
  if (hosted_) {
    GLog::AppendErrorDirect(
        GStr::Format("unloading %.256s, pid %d", module_name_.c_str(), static_cast<int>(getpid())));
  }
  // The sessions are collected while session_manager_ still points to their manager; only then is
  // the slot emptied and the manager deleted.
  if (GSessionManager* sessions = session_manager_.load()) CollectSessionsFinally(*sessions);
  delete session_manager_.exchange(nullptr);
  application_scope_.reset();
  if (DBLayerContext* context = default_context_.exchange(nullptr)) context->Release();
  // The final name before the reset deletes the calling thread's object.
  if (caller) caller->GetTracer()->Rename("unload.old");
  Reset();
  DropSharedParts();
  if (ComCacheLayer* com = ComCache()) {
    TraceLine("Flushing COM entities");
    com->FlushCOMEntities();
  }
  delete action_.load();

  // What this object installed is put back only while it is the one in use.
  GGlobal* self = this;
  // The exchange succeeds only if this object is still current; after a newer one has taken over,
  // the newer one's hooks stay. It overwrites its first argument on failure, hence the copy
  // `self`.
  if (current_global.compare_exchange_strong(self, nullptr)) {
    InstallThreadStateProvider(nullptr);
    InstallValuesThreadProvider(nullptr);
    InstallExpressionErrorTexts(false);
    InstallLoopConditionEvaluator(nullptr);
    InstallRfsStoreProvider(nullptr);
    std::set_new_handler(previous_new_handler_);
  }
  // Checked apart from current_global, because the application and the DNS cache are installed in
  // places of their own and may have been replaced separately.
  if (Application() == this) InstallApplication(previous_application_);
  if (&TheDNSCache() == dns_cache_.get()) InstallDNSCache(nullptr);
  RemoveProcessorExceptionHandlers();

  RenewThreadSlots();
  // The map and the retired list hold plain pointers, so the objects have to be deleted by hand.
  for (const auto& [id, thread] : threads_) delete thread;
  for (GThread* thread : retired_threads_) delete thread;
  delete unhealthy_report_.load();
}

GGlobal* GGlobal::Current() { return current_global.load(); }

// Passes false, so asking for the error state copes with a thread that has no object and answers
// null.
ThreadErrorState* GGlobal::CurrentThreadState() {
  GGlobal* global = Current();
  GThread* thread = global ? global->GetThread(false) : nullptr;
  return thread ? &thread->GetErrorState() : nullptr;
}

// On false, `title` and `details` are left as they were. The language is held in a local so that
// the pointer given to Find stays valid during the call; without a request Find gets null.
bool GGlobal::LookupErrorText(char letter, int number, RequestView* request, GStr& title, GStr& details) {
  GGlobal* application = current_global.load();
  refptr<GCErrors> texts = application ? application->GetErrorTexts() : nullptr;
  if (!texts) return false;
  const GStr language = request ? request->GetLanguage() : GStr();
  const refptr<ErrorTextEntry> entry = texts->Find(letter, number, request ? language.c_str() : nullptr);
  if (!entry) return false;
  title = entry->title;
  details = entry->details;
  return true;
}

// Unlike CurrentThreadState this passes true, and only a missing application is answered with null
// here.
ValuesThread* GGlobal::CallingValuesThread() {
  GGlobal* global = Current();
  return global ? global->GetThread(true) : nullptr;
}

void GGlobal::FlushTracesAfterFault() {
  if (GGlobal* global = Current()) global->FlushAllTraces(kMarkUnhealthyWaitMs);
}

DWORD GGlobal::ProcessRequest(EXTENSION_CONTROL_BLOCK* ecb) {
  // Held until the return, so a restart that takes the write side cannot begin in the middle of a
  // request.
  GRWLock::GReadLock running(restart_lock_, platform::kInfinite);
  RefreshClock();
  RefreshFaultLog(GetClock());
  const DWORD result = GetThread(true)->RunRequest(ecb);
  // The report is not cleared here, so once set it goes to the host after every request that
  // returns.
  if (const GStr* report = unhealthy_report_.load()) {
    ecb->ServerSupportFunction(ecb->ConnID, HSE_REQ_REPORT_UNHEALTHY, const_cast<char*>(report->c_str()), nullptr,
                               nullptr);
  }
  ClearThreadSlot();
  return result;
}

void GGlobal::RefreshFaultLog(int64_t now) {
  const int64_t minute = now / 60;
  // The exchange answers the minute stored before, so of several threads arriving with the same
  // new minute just one updates. From second 119 to 120 the minute goes from 1 to 2, which
  // triggers it.
  if (fault_log_minute_.exchange(minute) != minute) UpdateProcessorExceptionLog();
}

int64_t GGlobal::GetClock() const { return clock_.load(std::memory_order_relaxed); }

// Asked for every page part of every request: the clock is written only when
// its second changes, so that the threads serving requests do not take its
// cache line from each other on every read.
void GGlobal::RefreshClock() {
  const int64_t now = platform::CurrentClock().NowSeconds();
  // Relaxed order is enough because no other data is published through the clock.
  if (clock_.load(std::memory_order_relaxed) != now) clock_.store(now, std::memory_order_relaxed);
}

// Holds until the next RefreshClock, which stores the platform's second again if it differs.
void GGlobal::SetCurrentTime(time_t now) { clock_.store(static_cast<int64_t>(now), std::memory_order_relaxed); }

void GGlobal::Sleep(uint32_t ms) {
  // A sleeping thread does not count as active; the load is updated with the new count before the
  // sleep and again after it.
  UpdateLoad(AddActiveCount(-1));
  if (sleeper_) {
    sleeper_(ms);
  } else {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  }
  UpdateLoad(AddActiveCount(1));
}

void GGlobal::SetSleeper(Sleeper sleeper) { sleeper_ = std::move(sleeper); }

// fetch_add answers the old value, so `delta` is added again: from 5 with -1 the result is 4. A
// separate load could already include other threads' changes.
int32_t GGlobal::AddActiveCount(int32_t delta) { return active_count_.fetch_add(delta) + delta; }

int32_t GGlobal::AddQueuedCount(int32_t delta) { return queued_count_.fetch_add(delta) + delta; }

namespace {
std::atomic<RequestFactory> installed_request_factory{nullptr};
}  // namespace

void InstallRequestFactory(RequestFactory factory) { installed_request_factory.store(factory); }

RequestFactory InstalledRequestFactory() { return installed_request_factory.load(); }

// Null without an installed factory, so the caller has to check.
refptr<ThreadRequest> GGlobal::CreateRequest(EXTENSION_CONTROL_BLOCK* ecb, GThread& thread) {
  const RequestFactory factory = InstalledRequestFactory();
  return factory ? factory(ecb, thread) : nullptr;
}

// The addition is atomic, so requests starting together get different numbers.
int32_t GGlobal::NextRequestNumber() { return static_cast<int32_t>(request_counter_.fetch_add(1) + 1); }
