// CallStackGuard: pops the script location frame that a function or a
// template loop's pass pushed on its thread, however it ends; nothing when
// the push reported no frame (there was no location to save).
//
//   const CallStackGuard frame(thread, thread.PushLocation("from eval call at ", nullptr, false));
#pragma once

#include "engine/core/thread/gthread.h"

class CallStackGuard {
 public:
  CallStackGuard(GThread& thread, bool pushed) : thread_(pushed ? &thread : nullptr) {}
  ~CallStackGuard() {
    if (thread_) thread_->PopLocation();
  }
  CallStackGuard(const CallStackGuard&) = delete;
  CallStackGuard& operator=(const CallStackGuard&) = delete;

 private:
  GThread* thread_;
};
