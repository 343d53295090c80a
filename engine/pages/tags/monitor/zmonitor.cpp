// zmonitor: the body under a named lock of the engine process.
#include <cstdint>
#include <optional>

#include "engine/core/request/ghttp_request.h"
#include "engine/core/stats/gprofile_timer.h"
#include "engine/core/thread/gthread.h"
#include "engine/foundation/errors/gfatalexc.h"
#include "engine/pages/parts/gpage_tree.h"
#include "engine/foundation/hooks/trace_hooks.h"
#include "engine/foundation/text/cp1252_chars.h"
#include "engine/pages/tags/framework/saturated_int.h"
#include "engine/pages/tags/monitor/block_name.h"
#include "engine/pages/tags/monitor/gcmutex.h"
#include "engine/pages/tags/monitor/monitor_tags.h"
#include "engine/values/expand/reference_expansion.h"

namespace {

constexpr int kNoQuoting = 0;
constexpr int kMsPerSecond = 1000;

// Multiplies before converting, so parts of a second count: 0.25 gives 250 and 2.5 gives 2500. A
// negative time stays negative.
int32_t SecondsToMs(double seconds) { return SaturatedInt32(seconds * kMsPerSecond); }

// Counts the request among the waiters for the length of its wait.
class Waiting {
 public:
  explicit Waiting(GCMutex& mutex) : waiters_(mutex.Waiters()) { waiters_.fetch_add(1); }
  // In the destructor, so the count also drops when taking the lock throws.
  ~Waiting() { waiters_.fetch_sub(1); }
  Waiting(const Waiting&) = delete;
  Waiting& operator=(const Waiting&) = delete;

 private:
  std::atomic<int32_t>& waiters_;
};

// Waits for a `Lock` of `target` as one of the waiters, the wait timed on
// the object's statistics; runs `body` holding it. False when the wait ran
// out.
template <class Lock, class Target, class Body>
bool WaitAndRun(GCMutex& mutex, Target target, uint32_t wait_ms, const char* acquired, const Body& body) {
  // Declared outside the inner block and filled inside it: the waiter count and the timer end with
  // the wait, while the lock stays held until the body has returned or thrown. With all three in
  // one scope, a running body would count as a waiter.
  std::optional<Lock> lock;
  {
    const Waiting waiting(mutex);
    GProfileTimer timed(&mutex, nullptr);
    lock.emplace(target, wait_ms);
  }
  if (!*lock) return false;
  TraceLine("%s", acquired);
  body();
  return true;
}

}  // namespace

ZMonitor::ZMonitor(GPagePart* parent, const TagSchema& schema) : TagClass(parent, schema) {
  // Set at construction, so a name attribute read later simply replaces it.
  SetField(kName, DefaultBlockName(*this));
}

ZMonitor::ZMonitor(GPageTree& tree, const TagSchema& schema) : TagClass(tree, schema) {
  SetField(kName, DefaultBlockName(*this));
}

void ZMonitor::SetAttribute(const GStr& name, const GStr& value) {
  if (!SetFieldByName(name, value, kName, kFieldCount)) ZTag::SetAttribute(name, value);
}

// The mode is expanded on each run, then compared in lower case, so "ReadLock" is accepted. The
// error shows the value as it was expanded, in its own case.
ZMonitor::Mode ZMonitor::EvalMode(GHttpRequest& request) const {
  GStr mode = ExpandText(request, Field(kMode), kNoQuoting, false);
  if (mode.IsEmpty()) return Mode::kMutex;
  const GStr lower = cp1252::Lower(mode.view());
  if (lower == "mutex") return Mode::kMutex;
  if (lower == "readlock") return Mode::kReadLock;
  if (lower == "writelock") return Mode::kWriteLock;
  ThrowTagError(GStr::Format("mode='%s' is not valid! Must be one of 'mutex', 'readlock' or 'writelock'", mode.c_str()));
}

void ZMonitor::RaiseResourceError(int number, const GStr& name, const GStr& location, GCMutex& mutex) const {
  refptr<GErrMsg> error = new GErrMsg('Z', number);
  error->SetAttr("name", name.c_str());
  error->SetAttr("location", location.c_str());
  error->SetAttr("file", GetTree().GetModelName().c_str());
  error->SetAttrNumber("line", GetBeginLine());
  // Read at the moment of the failure, so the error names the holder of that moment, if there is
  // one.
  mutex.AddOwnerInfo(*error);
  throw new GExc(error.get());
}

void ZMonitor::GenerateOutput(GHttpRequest& request) {
  TraceScope trace("ZMonitor::GenerateOutput");
  const GStr name = ExpandText(request, Field(kName), kNoQuoting, false);
  // A name can still expand to nothing, and all such tags would then share the one lock "mutex::".
  if (name.IsEmpty()) ThrowTagError("ZMonitor cannot have an empty name!");
  GStr location = Field(kLocation);
  if (location.IsEmpty() && request.GetThread()) location = request.GetThread()->GetLocation(false);
  // -1 stands for no limit, since 0 is a real one: with maxqueue 0 a request fails as soon as the
  // lock has a holder.
  const int32_t max_queue = Field(kMaxQueue).IsEmpty() ? -1 : EvalTruncated(request, Field(kMaxQueue));
  const int32_t timeout_ms =
      Field(kTimeout).IsEmpty() ? 0 : SecondsToMs(EvalAttribute(request, Field(kTimeout), ZEN_NUMBER).GetNumber());
  const Mode mode = EvalMode(request);

  const refptr<GCMutex> mutex = GCMutex::Find(name);
  // This request is not counted yet: with maxqueue 3 and three already waiting it would be the
  // fourth, so it fails without a wait. When no holder is recorded the number of waiters does not
  // matter.
  if (max_queue >= 0 && mutex->HasOwner() && mutex->Waiters().load() >= max_queue) {
    RaiseResourceError(3, name, location, *mutex);
  }
  // A negative time-out goes to the lock as it is: a wait without a limit.
  const uint32_t wait_ms = static_cast<uint32_t>(timeout_ms);
  // Captures by reference, which holds because WaitAndRun calls it before returning.
  const auto body = [&] { RunOwned(request, *mutex, location); };
  bool ran = false;
  switch (mode) {
    case Mode::kMutex:
      TraceLine("Trying to acquire mutex (timeout in %d msecs)", timeout_ms);
      ran = WaitAndRun<GMutex::GLock>(*mutex, mutex->GetMutex().Handle(), wait_ms, "Mutex acquired!", body);
      break;
    case Mode::kWriteLock:
      TraceLine("Trying to acquire writelock mutex (timeout in %d msecs)", timeout_ms);
      // The target type is spelled out as a reference because deduction would make it a plain
      // GRWLock, and the lock would be passed by value instead of being the shared one.
      ran = WaitAndRun<GRWLock::GWriteLock, GRWLock&>(*mutex, mutex->GetRWLock(), wait_ms, "Mutex writelock acquired!",
                                                     body);
      break;
    case Mode::kReadLock:
      TraceLine("Trying to acquire readlock mutex (timeout in %d msecs)", timeout_ms);
      ran = WaitAndRun<GRWLock::GReadLock, GRWLock&>(*mutex, mutex->GetRWLock(), wait_ms, "Mutex readlock acquired!",
                                                    body);
      break;
  }
  if (ran) return;
  TraceLine("Mutex timeout - giving up..");
  // Only a wait that ran out gets here; an exception from the body passes through WaitAndRun and
  // never becomes Z001.
  RaiseResourceError(1, name, location, *mutex);
}

// Runs inside WaitAndRun with the lock held, so the holder is recorded after the lock is taken and
// cleared before it is released.
void ZMonitor::RunOwned(GHttpRequest& request, GCMutex& mutex, const GStr& location) {
  mutex.SetOwner(&request, location);
  try {
    GPagePart::GenerateOutput(request);
  } catch (...) {
    // Without this, a body that throws would leave its request recorded as the holder, and later
    // requests with maxqueue 0 would fail with Z003 on a free lock.
    mutex.SetOwner(nullptr, GStr());
    throw;
  }
  mutex.SetOwner(nullptr, GStr());
}
