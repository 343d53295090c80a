// An event on an eventfd: set or not set, waited for with a time limit, and
// pollable together with other descriptors (the service's loop and the
// background thread wait for it beside inotify and sockets).
// - Manual reset: stays set, releasing every waiter, until Reset.
// - Auto reset: a successful wait takes the set state, so each Set releases
//   one waiter. A thread that polls the descriptor itself must still call
//   Wait with a zero timeout to take it (another thread may have been first).
// Setting an event that is already set changes nothing, and costs no system
// call: a flag beside the descriptor says it is set. The flag is cleared
// only after a take or reset emptied the descriptor, so a set that finds it
// raised is one that overlapped that take, and the taker sees what the setter
// did before setting.
//
// Thread-safe. The event must not be destroyed while a thread waits for it.
#pragma once

#include <atomic>
#include <memory>

#include "platform/base/unique_fd.h"
#include "platform/threads/sync_object.h"
#include "platform/time/deadline.h"

namespace platform {

class Event {
 public:
  enum class ResetMode { kManual, kAuto };

  // Null, with the last error set, when no descriptor is available.
  static std::unique_ptr<Event> Create(ResetMode mode, bool initially_set);

  // False with the last error set when the descriptor refuses the change.
  bool Set();
  bool Reset();

  // kAcquired when the event is (or becomes) set before the deadline,
  // kTimeout, or kFailed with the last error set. Signals do not end it early.
  WaitResult Wait(const Deadline& deadline);

  // Readable while the event is set.
  int fd() const noexcept { return fd_.get(); }

 private:
  Event(ResetMode mode, UniqueFd fd, bool set) : mode_(mode), fd_(std::move(fd)), set_(set) {}
  // After the descriptor was emptied. An exchange, not a store: reading the
  // flag a skipped set raised is what makes that setter's work visible here.
  void NoteTaken() { set_.exchange(false, std::memory_order_acq_rel); }

  const ResetMode mode_;
  UniqueFd fd_;
  std::atomic<bool> set_;
};

}  // namespace platform
