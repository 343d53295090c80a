#include "platform/threads/semaphore.h"

#include <stdexcept>

#include "platform/base/last_error.h"

namespace platform {

Semaphore::Semaphore(int initial, int maximum) : maximum_(maximum), count_(initial) {
  if (maximum <= 0 || initial < 0 || initial > maximum) {
    throw std::invalid_argument("semaphore counts out of range");
  }
}

WaitResult Semaphore::Wait(const Deadline& deadline) {
  std::unique_lock<std::mutex> lock(state_);
  auto is_available = [this] { return count_ > 0; };
  if (deadline.IsInfinite()) {
    available_.wait(lock, is_available);
  } else if (!available_.wait_until(lock, deadline.When(), is_available)) {
    return WaitResult::kTimeout;
  }
  --count_;
  return WaitResult::kAcquired;
}

bool Semaphore::Release() { return Release(1, nullptr); }

bool Semaphore::Release(int count, int* previous) {
  std::lock_guard<std::mutex> lock(state_);
  if (previous) *previous = count_;
  if (count < 1) {
    SetLastError(kErrorInvalidParameter);
    return false;
  }
  if (count > maximum_ - count_) {
    SetLastError(kErrorTooManyPosts);
    return false;
  }
  count_ += count;
  // Under the lock, for the reason the mutex gives: a woken waiter may
  // destroy the semaphore as soon as it is let go.
  if (count == 1) {
    available_.notify_one();
  } else {
    available_.notify_all();
  }
  return true;
}

}  // namespace platform
