// A connection to the PC/SC resource manager (pcscd) through pcsc-lite: the
// context of SCardEstablishContext and the calls made on it.
//
// Results are PC/SC codes (smart_card_codes.h), never thrown. One thread
// uses a context; only Cancel and IsEstablished may come from another thread
// at any time, even while the owner establishes or releases it.
#pragma once

#include <atomic>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace platform {

// One entry of a status wait: the reader, the state the caller knows
// (`current_state`) and, after the wait, the state the manager knows.
struct SmartCardReaderState {
  std::string reader;
  uint32_t current_state = 0;
  uint32_t event_state = 0;
};

class SmartCardContext {
 public:
  SmartCardContext() = default;
  ~SmartCardContext() { Release(); }
  SmartCardContext(const SmartCardContext&) = delete;
  SmartCardContext& operator=(const SmartCardContext&) = delete;

  // SCardEstablishContext with system scope; kSCardNoService when pcscd
  // cannot be reached.
  uint32_t Establish();
  // SCardReleaseContext; nothing without a context.
  void Release();
  bool IsEstablished() const { return handle_.load() != 0; }

  // SCardIsValidContext.
  uint32_t IsValid() const;
  // The names of the readers; kSCardNoReadersAvailable (with none) when
  // there are none.
  uint32_t ListReaders(std::vector<std::string>& readers) const;
  // SCardGetStatusChange: waits up to `timeout_ms` (kInfinite: no limit)
  // until a state differs from its `current_state`, and fills in every
  // `event_state`. kSCardTimeout, or kSCardCancelled after Cancel.
  uint32_t GetStatusChange(std::span<SmartCardReaderState> states, uint32_t timeout_ms) const;
  // Ends a status wait of this context that is under way (SCardCancel). A
  // cancel that comes while no wait is under way is lost: a caller that
  // must stop a thread repeats it until the thread has ended.
  void Cancel() const;

  // The native handle, for the calls on cards (smart_card_connection.h).
  int64_t handle() const { return handle_.load(); }

 private:
  std::atomic<int64_t> handle_{0};
};

}  // namespace platform
