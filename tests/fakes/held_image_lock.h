// Another thread holds the image lock while this object lives, and the
// lock's wait is shortened meanwhile, so a drawing in the test's thread
// times out at once.
#pragma once

#include <future>
#include <thread>

#include "engine/extfuncs/images/image_lock.h"

class HeldImageLock {
 public:
  explicit HeldImageLock(uint32_t wait_ms = 10) {
    std::promise<void> held;
    holder_ = std::thread([this, &held] {
      const ImageLock lock("test", __LINE__);
      held.set_value();
      release_.get_future().wait();
    });
    held.get_future().wait();
    ImageLock::SetWaitMsForTesting(wait_ms);
  }
  ~HeldImageLock() {
    ImageLock::SetWaitMsForTesting(ImageLock::kWaitMs);
    release_.set_value();
    holder_.join();
  }
  HeldImageLock(const HeldImageLock&) = delete;
  HeldImageLock& operator=(const HeldImageLock&) = delete;

 private:
  std::promise<void> release_;
  std::thread holder_;
};
