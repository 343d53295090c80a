/*
 * Waits for a platform object within a limit and reduces the outcome to held or not held. The
 * guard and the guardless Acquire share TimedWait, so they treat abandonment and log failures
 * alike.
 */
#include "engine/foundation/sync/gmutex.h"

#include "engine/foundation/hooks/error_log_sink.h"
#include "engine/foundation/text/gstr.h"
#include "platform/base/call_stack.h"
#include "platform/base/last_error.h"

namespace {

// True when acquired; `operation` names the failure line.
bool TimedWait(platform::SyncObject* handle, uint32_t timeout_ms, const char* operation) {
  // Starting from kFailed sends a null handle to the logging below.
  platform::WaitResult result = platform::WaitResult::kFailed;
  if (handle) {
    // A free handle is taken without making a deadline, and a limit of 0 ends after this one try.
    result = handle->TryWait();
    if (result == platform::WaitResult::kTimeout && timeout_ms != 0) {
      result = handle->Wait(platform::Deadline(timeout_ms));
    }
  } else {
    platform::SetLastError(platform::kErrorInvalidHandle);
  }
  switch (result) {
    case platform::WaitResult::kAcquired:
    case platform::WaitResult::kAbandoned:
      return true;
    case platform::WaitResult::kTimeout:
      return false;
    case platform::WaitResult::kFailed:
      break;
  }
  long error = static_cast<long>(platform::GetLastError());
  AppendErrorLog(GStr::Format("%s failed with errcode %ld. Callstack is:\n%s", operation, error,
                              platform::CallStackText(1).c_str()));
  return false;
}

}  // namespace

GMutex::GLock::GLock(platform::SyncObject* handle, uint32_t timeout_ms)
    : handle_(TimedWait(handle, timeout_ms, "GMutex::GLock::GLock") ? handle : nullptr) {}

GMutex::GLock::~GLock() { Unlock(); }

bool GMutex::GLock::Unlock() {
  if (!handle_) return false;
  platform::SyncObject* held = handle_;
  // Cleared before the release, so a later Unlock or the destructor cannot release the handle a
  // second time.
  handle_ = nullptr;
  return held->Release();
}

bool GMutex::Acquire(platform::SyncObject* handle, uint32_t timeout_ms) {
  return TimedWait(handle, timeout_ms, "GMutex::Acquire");
}
