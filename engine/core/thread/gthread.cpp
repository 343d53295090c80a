#include "engine/core/thread/gthread.h"

#include <mutex>

#include "engine/core/crash/processor_exception_handler.h"
#include "engine/core/thread/thread_db_statements.h"
#include "engine/core/trace/gtrace_module.h"
#include "engine/core/trace/thread_tracer_hooks.h"
#include "engine/foundation/errors/glog.h"
#include "platform/threads/thread_id.h"
#include "platform/time/clock.h"

namespace {

constexpr int kStatusServerError = 500;

// Runs `end` when the scope is left, also by an exception.
template <class End>
class ScopeEnd {
 public:
  explicit ScopeEnd(End end) : end_(end) {}
  ~ScopeEnd() { end_(); }
  ScopeEnd(const ScopeEnd&) = delete;
  ScopeEnd& operator=(const ScopeEnd&) = delete;

 private:
  End end_;
};

}  // namespace

GThread::GThread(ThreadApplication& application)
    : application_(application),
      thread_id_(platform::CurrentThreadId()),
      thread_serial_(CallingThreadSerial()),
      generation_start_(platform::CurrentClock().NowSeconds()) {
  tracer_ = new GTracer(application.GetTraceEnvironment(), &error_state_);
  BindThreadTracer(tracer_);
  life_ = WatchCallingThread();
  UseAlternateSignalStack();
  error_state_.location_provider = [this](bool with_chain) { return GetLocation(with_chain); };
}

GThread::~GThread() {
  EndAllTransactions("GThread: rolling back a transaction left open failed");
  // Frame by frame: a deep stack must not recurse through the destructors.
  while (locations_) locations_ = std::move(locations_->next);
  // The tracer may outlive the application object that made this one.
  tracer_->Detach();
  if (CallingThreadSerial() == thread_serial_) {
    if (ThreadTracer() == tracer_) BindThreadTracer(nullptr);
    tracer_->Release();
  } else {
    // The thread may still trace through it (an engine reset deletes the
    // objects of threads that live on).
    life_->LeaveTracer(tracer_);
  }
}

DWORD GThread::RunRequest(EXTENSION_CONTROL_BLOCK* ecb) {
  GTraceModule trace(tracer_, "RunRequest");
  refptr<ThreadRequest> request;
  {
    std::lock_guard<GCriticalSection> guard(lock_);
    request = application_.CreateRequest(ecb, *this);
    SwitchRequest(request);
  }
  SetReq();
  if (!request) return RefuseWithoutRequestLayer(ecb);
  ScopeEnd clear([this] {
    {
      std::lock_guard<GCriticalSection> guard(lock_);
      SwitchRequest(nullptr);
    }
    SetReq();
  });
  DWORD result;
  try {
    result = request->Main();
  } catch (...) {
    request->Completed();
    throw;
  }
  request->Completed();
  return result;
}

void GThread::SwitchRequest(ThreadRequest* request) {
  request_ = request;
  error_state_.SetRequest(request);
}

DWORD GThread::RefuseWithoutRequestLayer(EXTENSION_CONTROL_BLOCK* ecb) {
  GLog::AppendError("GThread::RunRequest: this engine has no request layer; the request is refused");
  ecb->dwHttpStatusCode = kStatusServerError;
  return HSE_STATUS_SUCCESS;
}

void GThread::SetReq() {
  // Every level: a stack left deeper than one would otherwise lend its
  // connection, error count and commit to the next request.
  if (!GetTransactions().empty()) {
    GLog::AppendError(
        GStr::Format("GThread::SetReq: Active transaction found -- ROLLBACK (threadid = %lX)", thread_id_));
    MarkTransactionFailed();
    EndAllTransactions("Caught an exception in GThread::SetReq");
  }
  std::lock_guard<GCriticalSection> guard(lock_);
  restart_aware_ = false;
  error_state_.exceptions_in_flight = 0;
  while (locations_) locations_ = std::move(locations_->next);
  // A statement still registered here outlived the request that made it.
  for (const GStr& sql : DBStatementsOfThreads().ActiveSQLTexts(*this)) {
    GStr report("Did not expect to find an active dbstatement here!");
    if (!sql.IsEmpty()) {
      report += "\nLast SQL statement:\n";
      report += sql;
    }
    GLog::AppendError(report);
  }
  db_wait_ms_.store(0, std::memory_order_relaxed);
}

refptr<ThreadRequest> GThread::GetReq() {
  if (IsOwnerThread()) {
    // Only this thread sets request_; the request without control block
    // stays once made.
    if (request_) return request_;
    if (ThreadRequest* made = without_ecb_made_.load(std::memory_order_acquire)) return made;
  }
  std::lock_guard<GCriticalSection> guard(lock_);
  if (request_) return request_;
  if (!request_without_ecb_) {
    request_without_ecb_ = application_.CreateRequest(nullptr, *this);
    if (request_without_ecb_) request_without_ecb_->SetIgnoreClientDisconnect(true);
    without_ecb_made_.store(request_without_ecb_.get(), std::memory_order_release);
  }
  return request_without_ecb_;
}

refptr<ThreadRequest> GThread::GetServedRequest() {
  std::lock_guard<GCriticalSection> guard(lock_);
  return request_;
}

// The thread keeps the request it hands out (request_ or request_without_ecb_).
ValuesRequest* GThread::GetRequest() {
  if (IsOwnerThread()) {
    if (request_) return request_.get();
    if (ThreadRequest* made = without_ecb_made_.load(std::memory_order_acquire)) return made;
  }
  return GetReq().get();
}

bool GThread::HasCurrentRequest() {
  std::lock_guard<GCriticalSection> guard(lock_);
  return request_ != nullptr;
}

void GThread::AddDBWaitTime(double milliseconds) {
  // Added after every driver call, by the thread served, which alone sets
  // request_: the lock is for the others.
  std::unique_lock<GCriticalSection> guard(lock_, std::defer_lock);
  if (!IsOwnerThread()) guard.lock();
  const double total = db_wait_ms_.fetch_add(milliseconds, std::memory_order_relaxed) + milliseconds;
  if (request_) request_->SetDBWaitTime(total);
}

double GThread::GetDBWaitTime() { return db_wait_ms_.load(std::memory_order_relaxed); }

bool GThread::IsAlive() const { return IsOwnerThread() || life_->IsAlive(); }

void GThread::GC() {
  refptr<ThreadRequest> request;
  {
    if (!lock_.TryLockFor(kGCLockWaitMs)) return;
    std::lock_guard<GCriticalSection> guard(lock_, std::adopt_lock);
    request = request_;
  }
  if (!request) return;
  // The request is asked without this thread's lock held: a completing
  // request holds its own lock while it takes this one.
  GStr reason;
  if (!request->IsClientConnected()) {
    reason = GStr::Format("Client for thread %lX is no longer connected!", thread_id_);
  } else {
    const int64_t destroyed = request->GetSessionDestroyedTime();
    if (destroyed != 0 && destroyed < application_.GetClock() - kDestroyedSessionGraceSeconds) {
      reason = GStr::Format("Session for thread %lX has been destroyed!", thread_id_);
    }
  }
  if (!lock_.TryLockFor(kGCLockWaitMs)) return;
  std::unique_lock<GCriticalSection> guard(lock_, std::adopt_lock);
  if (request_.get() != request.get()) return;  // that request has ended meanwhile
  tracer_->Flush();
  if (reason.IsEmpty()) return;
  GTraceModule trace(ThreadTracer(), "GThread::GC");
  trace.Printf("%s", reason.c_str());
  DBStatementsOfThreads().CancelActive(*this);
  guard.unlock();
  request->SetOutputError(HSE_ERROR_CANCELLED);
}

void GThread::SetUserName(const GStr& name) {
  std::lock_guard<GCriticalSection> guard(lock_);
  user_name_ = name;
}

GStr GThread::GetUserName() {
  std::lock_guard<GCriticalSection> guard(lock_);
  return user_name_;
}
