// The slot of one seam: the implementation a higher layer installed at
// start-up, or the lower layer's own default while none is.
//
//   AbsentPages absent;
//   SeamSlot<PageLayer> slot(absent);
//   PageLayer& Pages() { return slot.Get(); }
//   void InstallPages(PageLayer* layer) { slot.Install(layer); }
#pragma once

#include <atomic>

template <class Interface>
class SeamSlot {
 public:
  explicit SeamSlot(Interface& fallback) noexcept : fallback_(fallback) {}
  SeamSlot(const SeamSlot&) = delete;
  SeamSlot& operator=(const SeamSlot&) = delete;

  Interface& Get() const noexcept {
    Interface* installed = installed_.load(std::memory_order_acquire);
    return installed ? *installed : fallback_;
  }
  // Null puts the default back. The installed object must outlive its use.
  void Install(Interface* implementation) noexcept { installed_.store(implementation, std::memory_order_release); }

 private:
  Interface& fallback_;
  std::atomic<Interface*> installed_{nullptr};
};
