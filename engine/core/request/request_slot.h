// RequestSlot: a request's place among the requests that run at once, one
// count of the application's request semaphore ("userlimit"). Taken before
// the page runs and given back at its end; lent out while the request waits
// for its client's body (ClientWait), so that clients that send slowly take
// no place from the others.
//
// Each wait for a count is counted as a queued request of the application.
// Belongs to the request's thread.
#pragma once

#include <cstdint>

#include "engine/core/request_input/client_wait.h"

class GGlobal;
class GSemaphore;

class RequestSlot final : public ClientWait {
 public:
  RequestSlot() = default;
  ~RequestSlot() { Release(); }
  RequestSlot(const RequestSlot&) = delete;
  RequestSlot& operator=(const RequestSlot&) = delete;

  // Waits up to `wait_ms` for a count of `global`'s request semaphore;
  // whether it came. A later wait to come back waits as long.
  bool Take(GGlobal& global, uint32_t wait_ms);
  // Gives a held count back; a lent one is not taken again.
  void Release();

  void LeaveForClient() override;
  bool BackFromClient() override;

 private:
  bool Wait();

  GGlobal* global_ = nullptr;
  GSemaphore* semaphore_ = nullptr;
  uint32_t wait_ms_ = 0;
  bool held_ = false;
  bool lent_ = false;
};
