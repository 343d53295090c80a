#include "platform/threads/mutex.h"

#include <pthread.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/base/last_error.h"
#include "platform/threads/futex.h"

namespace platform {
namespace {

static_assert(std::atomic<std::thread::id>::is_always_lock_free, "owner checks must not take a lock");

// Locks are held for short stretches: a waiter first looks again this many
// times before it pays for sleeping and for being woken.
constexpr int kSpins = 100;

inline void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

// The mutexes the current thread holds, so that its end can abandon them.
// Reached through a plain thread-local pointer, which costs no more than the
// thread pointer on every take and release (an object with a destructor
// would be checked for its set-up at each use); the list is made at the
// thread's first take, and a thread-exit key abandons what it still holds
// once the thread's thread-local objects are destroyed.
thread_local std::vector<Mutex*>* t_held = nullptr;
// Set once the thread-exit key has run: anything after it that takes or
// releases a mutex must not touch the list.
thread_local bool t_thread_ending = false;

void AbandonHeld(void* list) {
  t_thread_ending = true;
  t_held = nullptr;
  std::unique_ptr<std::vector<Mutex*>> held(static_cast<std::vector<Mutex*>*>(list));
  const std::thread::id self = std::this_thread::get_id();
  for (Mutex* mutex : *held) mutex->Abandon(self);
}

pthread_key_t ThreadExitKey() {
  pthread_key_t key;
  // Keys run out only in a process that leaks them by the hundred, and
  // this is asked at its first lock: a mutex that cannot notice its owner's
  // death would hang every other thread once one dies.
  if (pthread_key_create(&key, &AbandonHeld) != 0) std::abort();
  return key;
}

std::vector<Mutex*>& StartHeldList() {
  static const pthread_key_t key = ThreadExitKey();
  auto* held = new std::vector<Mutex*>();
  // Room for the usual nesting up front: a fault handler that flushes the
  // traces takes mutexes, and must not need the heap to note them.
  held->reserve(16);
  pthread_setspecific(key, held);
  t_held = held;
  return *held;
}

void RememberHeld(Mutex* mutex) {
  if (t_thread_ending) return;
  std::vector<Mutex*>& held = t_held ? *t_held : StartHeldList();
  held.push_back(mutex);
}

void ForgetHeld(Mutex* mutex) {
  std::vector<Mutex*>* held = t_held;
  if (!held) return;
  // Locks are mostly released in the reverse order of taking them.
  if (!held->empty() && held->back() == mutex) {
    held->pop_back();
    return;
  }
  auto it = std::find(held->rbegin(), held->rend(), mutex);
  if (it != held->rend()) held->erase(std::next(it).base());
}

}  // namespace

Mutex::~Mutex() {
  if (owner_.load(std::memory_order_relaxed) == std::this_thread::get_id()) ForgetHeld(this);
}

WaitResult Mutex::Wait(const Deadline& deadline) {
  const WaitResult at_once = TryWait();
  if (at_once != WaitResult::kTimeout) return at_once;
  if (!TakeWordBefore(deadline)) return WaitResult::kTimeout;
  return BecomeOwner(std::this_thread::get_id());
}

WaitResult Mutex::TryWait() {
  const std::thread::id self = std::this_thread::get_id();
  if (owner_.load(std::memory_order_relaxed) == self) {
    ++depth_;
    return WaitResult::kAcquired;
  }
  uint32_t free = kFree;
  if (!word_.compare_exchange_strong(free, kTaken, std::memory_order_acquire, std::memory_order_relaxed)) {
    return WaitResult::kTimeout;
  }
  return BecomeOwner(self);
}

bool Mutex::TakeWordBefore(const Deadline& deadline) {
  // A wait with no time left (a try) gets its answer at once.
  const int spins = deadline.IsInfinite() || !deadline.HasPassed() ? kSpins : 0;
  for (int spin = 0; spin < spins; ++spin) {
    CpuRelax();
    uint32_t free = kFree;
    if (word_.load(std::memory_order_relaxed) == kFree &&
        word_.compare_exchange_weak(free, kTaken, std::memory_order_acquire, std::memory_order_relaxed)) {
      return true;
    }
  }
  // From here on the word says that someone may sleep, so that the owner's
  // release wakes one; a waiter that takes it this way keeps it so (at worst
  // one needless wake).
  while (word_.exchange(kTakenWithSleepers, std::memory_order_acquire) != kFree) {
    if (!FutexWait(word_, kTakenWithSleepers, deadline)) return false;
  }
  return true;
}

WaitResult Mutex::BecomeOwner(std::thread::id self) {
  owner_.store(self, std::memory_order_relaxed);
  depth_ = 1;
  RememberHeld(this);
  const bool was_abandoned = abandoned_;
  abandoned_ = false;
  return was_abandoned ? WaitResult::kAbandoned : WaitResult::kAcquired;
}

// Once the word is free the next owner may release and destroy the mutex at
// any moment: nothing of it is touched after the exchange but the futex
// address, which the kernel only hashes.
void Mutex::FreeWord() {
  if (word_.exchange(kFree, std::memory_order_release) == kTakenWithSleepers) FutexWakeOne(word_);
}

bool Mutex::Release() {
  if (owner_.load(std::memory_order_relaxed) != std::this_thread::get_id()) {
    SetLastError(kErrorNotOwner);
    return false;
  }
  if (--depth_ > 0) return true;
  owner_.store(std::thread::id(), std::memory_order_relaxed);
  ForgetHeld(this);
  FreeWord();
  return true;
}

// Runs on the dying owner itself, from its thread-local bookkeeping.
void Mutex::Abandon(std::thread::id dead_owner) {
  if (owner_.load(std::memory_order_relaxed) != dead_owner) return;
  owner_.store(std::thread::id(), std::memory_order_relaxed);
  depth_ = 0;
  abandoned_ = true;
  FreeWord();
}

}  // namespace platform
