/*
 * Take and BackFromClient both go through Wait, which counts the request as queued while it
 * blocks. held_ and lent_ record where the count is, so repeated releases give it back once.
 */
#include "engine/core/request/request_slot.h"

#include "engine/core/global/gglobal.h"
#include "engine/foundation/hooks/trace_hooks.h"
#include "engine/foundation/sync/gmutex.h"
#include "engine/foundation/sync/gsemaphore.h"

bool RequestSlot::Take(GGlobal& global, uint32_t wait_ms) {
  global_ = &global;
  semaphore_ = global.GetRequestSemaphore();
  wait_ms_ = wait_ms;
  return Wait();
}

bool RequestSlot::Wait() {
  global_->SetQueuedRequests(global_->AddQueuedCount(1));
  held_ = GMutex::Acquire(semaphore_->Handle(), wait_ms_);
  global_->SetQueuedRequests(global_->AddQueuedCount(-1));
  return held_;
}

void RequestSlot::Release() {
  lent_ = false;
  if (!held_) return;
  held_ = false;
  semaphore_->Release();
}

void RequestSlot::LeaveForClient() {
  if (!held_) return;
  TraceLine("Leaving the request semaphore while the client sends");
  Release();
  // Set after Release, which clears lent_; the other way round BackFromClient would never wait for
  // a new count.
  lent_ = true;
}

bool RequestSlot::BackFromClient() {
  if (!lent_) return true;
  lent_ = false;
  TraceLine("Getting semaphore");
  return Wait();
}
