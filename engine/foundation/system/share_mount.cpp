/*
 * Connects a share on a helper thread and reduces the outcome to a bool plus the caller's last
 * error. The helper takes the "run as" account before it connects. Connection errors and a failed
 * wait go through Failed, which also logs them; a timeout or a missing thread only sets the last
 * error.
 */
#include "engine/foundation/system/share_mount.h"

#include <string>

#include "engine/foundation/hooks/error_log_sink.h"
#include "engine/foundation/system/run_as_helper.h"
#include "engine/foundation/system/system_texts.h"
#include "platform/threads/bounded_call.h"
#include "platform/text/codepage.h"
#include "platform/base/last_error.h"

namespace {

bool Failed(const char* path, uint32_t code) {
  AppendErrorLog(GStr::Format("Mounting of share '%s' failed:\n%s", path, GetErrorText(code).c_str()));
  // Set after the log entry is written, so logging cannot replace the code the caller reads.
  platform::SetLastError(code);
  return false;
}

}  // namespace

bool MountShare(const char* path, const char* user, const char* password, int seconds) {
  return MountShare(path, user, password, seconds, platform::CifsMountSystem());
}

bool MountShare(const char* path, const char* user, const char* password, int seconds,
                const platform::CifsMountSystem& system) {
  const std::string unc_path = path != nullptr ? path : "";
  if (!unc_path.starts_with("\\\\")) return true;
  // Captured by value: after a timeout the helper may still run when this call has returned and
  // the caller's strings are gone.
  std::function<uint32_t()> body = [unc_path, user = platform::Cp1252ToUtf8(user != nullptr ? user : ""),
                                    password = platform::Cp1252ToUtf8(password != nullptr ? password : ""),
                                    limit_ms = seconds * 1000, system, run_as = CurrentRunAs()] {
    const uint32_t error = ImpersonateRunAs(run_as);
    // Stops here so that the share is not connected under a different account from the one
    // configured.
    if (error != platform::kErrorSuccess) return error;
    return platform::ConnectCifsShare(unc_path, user, password, limit_ms, system);
  };
  uint32_t code = platform::kErrorSuccess;
  const uint32_t limit_ms = seconds > 0 ? static_cast<uint32_t>(seconds) * 1000u : 0u;
  switch (platform::RunBounded(std::move(body), limit_ms, code)) {
    case platform::BoundedOutcome::kFinished:
      // A share that is already connected is as good as a new connection.
      if (code == platform::kErrorSuccess || code == platform::kErrorAlreadyAssigned) return true;
      return Failed(path, code);
    case platform::BoundedOutcome::kTimedOut:
      platform::SetLastError(platform::kErrorTimeout);
      return false;
    case platform::BoundedOutcome::kNoThread:
      platform::SetLastError(platform::kErrorTooManyOpenFiles);
      return false;
    case platform::BoundedOutcome::kFailed: break;
  }
  // A failed wait must never pass for a connected share.
  return Failed(path, platform::kErrorNotEnoughMemory);
}
