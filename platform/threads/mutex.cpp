#include "platform/threads/mutex.h"

#include <algorithm>
#include <vector>

#include "platform/base/last_error.h"

namespace platform {
namespace {

// The mutexes the current thread holds, so that its end can abandon them.
class HeldMutexes {
 public:
  // Room for the usual nesting up front: a fault handler that flushes the
  // traces takes mutexes, and must not need the heap to note them.
  HeldMutexes() { held.reserve(16); }
  ~HeldMutexes();
  std::vector<Mutex*> held;
};

thread_local HeldMutexes t_held;
// Set once t_held is being destroyed: thread-local objects destroyed after it
// may still take or release mutexes, and must not touch it then.
thread_local bool t_thread_ending = false;

HeldMutexes::~HeldMutexes() {
  t_thread_ending = true;
  const std::thread::id self = std::this_thread::get_id();
  for (Mutex* mutex : held) mutex->Abandon(self);
}

void RememberHeld(Mutex* mutex) {
  if (!t_thread_ending) t_held.held.push_back(mutex);
}

void ForgetHeld(Mutex* mutex) {
  if (t_thread_ending) return;
  std::vector<Mutex*>& held = t_held.held;
  // Locks are mostly released in the reverse order of taking them.
  auto it = std::find(held.rbegin(), held.rend(), mutex);
  if (it != held.rend()) held.erase(std::next(it).base());
}

}  // namespace

Mutex::~Mutex() {
  std::lock_guard<std::mutex> lock(state_);
  if (owner_ == std::this_thread::get_id()) ForgetHeld(this);
}

WaitResult Mutex::Wait(const Deadline& deadline) {
  const std::thread::id self = std::this_thread::get_id();
  std::unique_lock<std::mutex> lock(state_);
  if (owner_ == self) {
    ++depth_;
    return WaitResult::kAcquired;
  }
  auto is_free = [this] { return owner_ == std::thread::id(); };
  if (deadline.IsInfinite()) {
    released_.wait(lock, is_free);
  } else if (!released_.wait_until(lock, deadline.When(), is_free)) {
    return WaitResult::kTimeout;
  }
  return TakeFree(self);
}

WaitResult Mutex::TryWait() {
  const std::thread::id self = std::this_thread::get_id();
  std::lock_guard<std::mutex> lock(state_);
  if (owner_ == self) {
    ++depth_;
    return WaitResult::kAcquired;
  }
  if (owner_ != std::thread::id()) return WaitResult::kTimeout;
  return TakeFree(self);
}

WaitResult Mutex::TakeFree(std::thread::id self) {
  owner_ = self;
  depth_ = 1;
  RememberHeld(this);
  const bool was_abandoned = abandoned_;
  abandoned_ = false;
  return was_abandoned ? WaitResult::kAbandoned : WaitResult::kAcquired;
}

// Waiters are notified with the state lock held: once it is let go, the next
// owner may release and destroy the mutex at any moment.
bool Mutex::Release() {
  std::lock_guard<std::mutex> lock(state_);
  if (owner_ != std::this_thread::get_id()) {
    SetLastError(kErrorNotOwner);
    return false;
  }
  if (--depth_ > 0) return true;
  owner_ = std::thread::id();
  ForgetHeld(this);
  released_.notify_one();
  return true;
}

void Mutex::Abandon(std::thread::id dead_owner) {
  std::lock_guard<std::mutex> lock(state_);
  if (owner_ != dead_owner) return;
  owner_ = std::thread::id();
  depth_ = 0;
  abandoned_ = true;
  released_.notify_one();
}

}  // namespace platform
