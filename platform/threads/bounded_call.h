// Calls that may block for long (a stat on a dead network path, mounting a
// share), run on a helper thread so that the caller waits no longer than a
// time limit.
//
// Linux cannot cancel a thread's blocking I/O, so at the limit the caller
// returns and the helper is left to finish on its own. The helper owns what it
// works on together with the caller (shared ownership), so it never touches
// anything of the caller's after the caller has gone. A new thread starts
// with the credentials of the thread that creates it, so a caller that
// impersonates has its helper do the same.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace platform {

enum class BoundedOutcome {
  kFinished,  // the body returned within the limit
  kTimedOut,  // the limit passed first; the body goes on running
  kNoThread,  // no helper thread could be started
  kFailed,    // the body raised an exception (kept from ending the process)
};

// Runs `body` on a detached helper thread and waits up to `limit_ms` for it.
// `body` must not refer to anything that can end before it does.
BoundedOutcome RunBounded(std::function<void()> body, uint32_t limit_ms);

// The same for a body with a result, which is stored into `result` only when
// the body finished in time.
template <typename T>
BoundedOutcome RunBounded(std::function<T()> body, uint32_t limit_ms, T& result) {
  auto slot = std::make_shared<T>();
  const BoundedOutcome outcome = RunBounded([slot, body = std::move(body)] { *slot = body(); }, limit_ms);
  if (outcome == BoundedOutcome::kFinished) result = *slot;
  return outcome;
}

}  // namespace platform
