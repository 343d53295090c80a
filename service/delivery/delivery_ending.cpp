#include "service/delivery/delivery_ending.h"

#include <algorithm>

#include "engine/foundation/text/log_safe.h"
#include "platform/time/clock.h"
#include "service/log/section_log.h"

namespace {

constexpr int kPostponedSeconds = 60;

void LogAnswer(const GStr& section, const GFileEntry& entry, const GDeliveryResult& result) {
  section_log(kLogError, section, "sending of '%s' returned %d %s", LogSafe(entry.name).c_str(), result.status,
              LogSafe(result.status_text).c_str());
  if (!result.body) return;
  // The body is outside text like any other: its line breaks show as "\n",
  // so that it cannot forge lines of the service's own.
  if (result.content_type.Left(5) == "text/") {
    log_message(kLogResponse, "Response body:\n%s", LogSafe(*result.body).c_str());
  } else {
    log_message(kLogResponse, "Got %d bytes of %s", result.body->GetLength(), LogSafe(result.content_type).c_str());
  }
}

}  // namespace

void EndDelivery(const GResponseActionList& actions, const GActionScope& scope, GFileEntry& entry,
                 const GDeliveryResult& result) {
  switch (result.kind) {
    case GDeliveryResult::Kind::kNotDelivered:
      entry.SetActive(false);
      entry.SetNextTry(0);
      return;
    case GDeliveryResult::Kind::kPostponed:
      // Not at every pass: the destination is not coming back within seconds.
      entry.SetNextTry(platform::Now() + std::max(scope.initialdelay, kPostponedSeconds));
      return;
    case GDeliveryResult::Kind::kAnswered:
      LogAnswer(scope.section, entry, result);
      break;
    case GDeliveryResult::Kind::kSettled:
      break;
  }
  RunActions(actions, scope, entry, result.status, result.body ? &*result.body : nullptr);
}
