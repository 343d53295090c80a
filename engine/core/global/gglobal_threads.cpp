/*
 * Finds or makes the GThread of the calling thread and deletes those whose thread has ended. A
 * thread-local slot answers the usual call without a lock; otherwise the map threads_, keyed by
 * thread id and guarded by threadcs_, decides, and its answer fills the slot. Objects of ended
 * threads stay in the map or move to retired_threads_ until CollectThreads deletes them.
 */
#include <mutex>

#include "engine/core/global/gglobal.h"
#include "engine/core/trace/gtrace_module.h"
#include "engine/core/trace/thread_tracer_hooks.h"
#include "platform/threads/thread_id.h"

namespace {

// The calling thread's per-thread object, valid while its generation is the
// application object's.
struct ThreadSlot {
  uint64_t generation = 0;
  GThread* thread = nullptr;
};

thread_local ThreadSlot slot;

// Unique in the process, so that a slot filled for one application object
// is never taken for another's.
std::atomic<uint64_t> last_slot_generation{0};

}  // namespace

// Counts from 1, so the 0 of an empty slot matches no generation given out here.
uint64_t GGlobal::NewSlotGeneration() { return ++last_slot_generation; }

GThread* GGlobal::GetThread(bool create) {
  if (slot.thread && slot.generation == slot_generation_.load()) return slot.thread;
  std::lock_guard<GCriticalSection> guard(threadcs_);
  GThread* thread = FindCallingThread(platform::CurrentThreadId());
  if (thread) {
    slot = {slot_generation_.load(), thread};
    return thread;
  }
  // AttachThread takes threadcs_ again while it is held here, so the lock must be re-entrant.
  return create ? AttachThread() : nullptr;
}

GThread* GGlobal::AttachThread() {
  std::lock_guard<GCriticalSection> guard(threadcs_);
  const unsigned long thread_id = platform::CurrentThreadId();
  GThread* thread = FindCallingThread(thread_id);
  if (!thread) {
    thread = CreateThread();
    threads_[thread_id] = thread;
  }
  slot = {slot_generation_.load(), thread};
  return thread;
}

// Call with threadcs_ held: it may move an entry from the map to retired_threads_.
GThread* GGlobal::FindCallingThread(unsigned long thread_id) {
  const auto found = threads_.find(thread_id);
  if (found == threads_.end()) return nullptr;
  if (found->second->IsAlive()) return found->second;
  // An ended thread's id given to a new thread: its object is not this
  // thread's; the collection deletes it.
  retired_threads_.push_back(found->second);
  threads_.erase(found);
  return nullptr;
}

GThread* GGlobal::CreateThread() { return new GThread(*this); }

void GGlobal::ClearThreadSlot() { slot = {}; }

// Outdates every slot filled for this object at once: the stored number no longer matches, so each
// thread's next GetThread goes through the map again.
void GGlobal::RenewThreadSlots() { slot_generation_.store(NewSlotGeneration()); }

bool GGlobal::CollectThreads() {
  if (!threadcs_.TryLockFor(kCollectWaitMs)) return false;
  // The timed try already took the lock; adopt_lock only sees to its release.
  std::lock_guard<GCriticalSection> guard(threadcs_, std::adopt_lock);
  GTraceModule trace(ThreadTracer(), "GGlobal::CollectThreads");
  for (auto entry = threads_.begin(); entry != threads_.end();) {
    GThread* thread = entry->second;
    if (thread->IsAlive()) {
      trace.Printf("Running GC on thread %lX", thread->GetThreadId());
      thread->GC();
      ++entry;
    } else {
      trace.Printf("Garbage collecting dead thread %lX", thread->GetThreadId());
      entry = threads_.erase(entry);
      delete thread;
    }
  }
  for (GThread* thread : retired_threads_) delete thread;
  retired_threads_.clear();
  return true;
}

size_t GGlobal::GetThreadCount() {
  std::lock_guard<GCriticalSection> guard(threadcs_);
  return threads_.size();
}

void GGlobal::FlushAllTraces(uint32_t wait_ms) {
  if (!threadcs_.TryLockFor(wait_ms)) return;
  std::lock_guard<GCriticalSection> guard(threadcs_, std::adopt_lock);
  for (const auto& [id, thread] : threads_) thread->GetTracer()->FlushUnbuffered();
}
