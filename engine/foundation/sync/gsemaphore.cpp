/*
 * Gives one count back to a semaphore and turns a refusal into an error log entry carrying the
 * call stack.
 */
#include "engine/foundation/sync/gsemaphore.h"

#include "engine/foundation/hooks/error_log_sink.h"
#include "engine/foundation/text/gstr.h"
#include "platform/base/call_stack.h"
#include "platform/base/last_error.h"

bool GSemaphore::Release(platform::Semaphore* handle) {
  int previous = -1;
  if (handle) {
    if (handle->Release(1, &previous)) return true;
  } else {
    platform::SetLastError(platform::kErrorInvalidHandle);
  }
  // Read before the log text is built, since the calls below may change the thread's last error.
  long error = static_cast<long>(platform::GetLastError());
  AppendErrorLog(GStr::Format("GSemaphore::Release failed with errcode %ld. Previous count = %d. Callstack is:\n%s",
                              error, previous, platform::CallStackText().c_str()));
  return false;
}
