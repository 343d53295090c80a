#include "platform/threads/mutex.h"

#include <pthread.h>

#include <cstdlib>

#include "platform/base/last_error.h"
#include "platform/base/thread_local_address.h"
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

// The mutexes the current thread holds, newest first, linked through the
// mutexes themselves (each one's `next_held_` is its owner's to write), so
// that its end can abandon them. Noting one costs two stores and no heap (a
// fault handler that flushes the traces takes mutexes, and must not need
// the heap). An object with a destructor would be checked for its set-up at
// each use, so a thread-exit key, set at the thread's first take, abandons
// what the thread still holds once its thread-local objects are destroyed.
struct HeldList {
  Mutex* newest = nullptr;
  bool exit_key_set = false;
  // Set once the thread-exit key has run: anything after it that takes or
  // releases a mutex must not touch the list.
  bool thread_ending = false;
};
thread_local HeldList t_held;

pthread_key_t ThreadExitKey(void (*abandon_held)(void*)) {
  pthread_key_t key;
  // Keys run out only in a process that leaks them by the hundred, and
  // this is asked at its first lock: a mutex that cannot notice its owner's
  // death would hang every other thread once one dies.
  if (pthread_key_create(&key, abandon_held) != 0) std::abort();
  return key;
}

}  // namespace

void Mutex::AbandonHeld(void*) {
  HeldList& held = LookedUpOnce(t_held);
  held.thread_ending = true;
  const std::thread::id self = std::this_thread::get_id();
  Mutex* mutex = held.newest;
  held.newest = nullptr;
  while (mutex) {
    // Once abandoned, another thread may take and destroy it.
    Mutex* older = mutex->next_held_;
    mutex->next_held_ = nullptr;
    mutex->Abandon(self);
    mutex = older;
  }
}

void Mutex::NoteHeld() {
  HeldList& held = LookedUpOnce(t_held);
  if (held.thread_ending) return;
  if (!held.exit_key_set) {
    static const pthread_key_t key = ThreadExitKey(&AbandonHeld);
    pthread_setspecific(key, &held);  // any value but null runs the key at the thread's end
    held.exit_key_set = true;
  }
  next_held_ = held.newest;
  held.newest = this;
}

void Mutex::ForgetHeld() {
  // Locks are mostly released in the reverse order of taking them.
  Mutex** link = &LookedUpOnce(t_held).newest;
  while (*link && *link != this) link = &(*link)->next_held_;
  if (*link) *link = next_held_;
  next_held_ = nullptr;
}

Mutex::~Mutex() {
  if (owner_.load(std::memory_order_relaxed) == std::this_thread::get_id()) ForgetHeld();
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
  NoteHeld();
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
  ForgetHeld();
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
