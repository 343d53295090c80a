/*
 * Starts the body on a detached thread and waits on a condition variable for the flags that thread
 * sets when the body ends.
 */
#include "platform/threads/bounded_call.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

namespace platform {
namespace {

struct HelperState {
  std::mutex mutex;
  std::condition_variable ended;
  bool done = false;
  bool failed = false;
};

}  // namespace

BoundedOutcome RunBounded(std::function<void()> body, uint32_t limit_ms) {
  auto state = std::make_shared<HelperState>();
  try {
    // The state is captured by value: after a timeout the helper still locks and writes it, when
    // the caller has long returned.
    std::thread([state, body = std::move(body)] {
      bool failed = false;
      try {
        body();
      } catch (...) {
        failed = true;
      }
      std::lock_guard<std::mutex> lock(state->mutex);
      state->done = true;
      state->failed = failed;
      state->ended.notify_all();
    }).detach();
  } catch (const std::system_error&) {
    return BoundedOutcome::kNoThread;
  }
  std::unique_lock<std::mutex> lock(state->mutex);
  // The predicate covers a helper that was done before this wait began, as well as spurious
  // wakeups.
  if (!state->ended.wait_for(lock, std::chrono::milliseconds(limit_ms), [&] { return state->done; })) {
    return BoundedOutcome::kTimedOut;
  }
  return state->failed ? BoundedOutcome::kFailed : BoundedOutcome::kFinished;
}

}  // namespace platform
