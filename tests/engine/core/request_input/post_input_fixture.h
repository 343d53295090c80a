// What the request-input tests share: application parameters by name, and
// reads that take time on a fake clock, so that the speed check and the
// asynchronous read rounds see time pass without a test waiting for it.
#pragma once

#include <map>
#include <string>

#include "engine/core/ecb/extension_control_block.h"
#include "engine/core/request_input/post_limits.h"
#include "tests/fakes/fake_clock.h"

inline ParamLookup Params(std::map<std::string, std::string> values) {
  return [values](const char* name) -> refptr<ZenItem> {
    auto found = values.find(name);
    return found != values.end() ? new ZenItem(found->second.c_str()) : nullptr;
  };
}

// While it lives, every ReadClient of the block moves `clock` on by
// `ms_per_read` before the host answers. One at a time.
class ClockedReads {
 public:
  ClockedReads(EXTENSION_CONTROL_BLOCK* ecb, FakeClock& clock, uint64_t ms_per_read)
      : ecb_(ecb), clock_(clock), ms_per_read_(ms_per_read), host_read_(ecb->ReadClient) {
    current_ = this;
    ecb->ReadClient = &Read;
  }
  ~ClockedReads() {
    ecb_->ReadClient = host_read_;
    current_ = nullptr;
  }
  ClockedReads(const ClockedReads&) = delete;
  ClockedReads& operator=(const ClockedReads&) = delete;

 private:
  static BOOL Read(HCONN conn, LPVOID buffer, LPDWORD size) {
    current_->clock_.AdvanceMs(current_->ms_per_read_);
    return current_->host_read_(conn, buffer, size);
  }

  static inline ClockedReads* current_ = nullptr;
  EXTENSION_CONTROL_BLOCK* ecb_;
  FakeClock& clock_;
  uint64_t ms_per_read_;
  BOOL (*host_read_)(HCONN, LPVOID, LPDWORD);
};
