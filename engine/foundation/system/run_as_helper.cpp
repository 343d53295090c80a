/*
 * Copies the application's account while a call is being set up, and applies that copy later on
 * the thread that does the work.
 */
#include "engine/foundation/system/run_as_helper.h"

#include "platform/base/last_error.h"
#include "platform/process/thread_credentials.h"

std::optional<RunAsCredentials> CurrentRunAs() {
  ApplicationHooks* application = Application();
  const RunAsCredentials* run_as = application != nullptr ? application->GetRunAs() : nullptr;
  if (run_as == nullptr) return std::nullopt;
  return *run_as;
}

uint32_t ImpersonateRunAs(const std::optional<RunAsCredentials>& run_as) {
  // Without an account the thread keeps its ids, and that counts as success.
  if (!run_as) return platform::kErrorSuccess;
  return platform::ImpersonateThread(run_as->uid, run_as->gid, run_as->groups);
}
