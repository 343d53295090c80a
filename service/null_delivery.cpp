#include "service/null_delivery.h"

#include "engine/foundation/text/log_safe.h"
#include "service/service_log.h"

int DeliverToNull(const GStr& section, const GFileEntry& entry, platform::ExclusiveFile file) {
  file.Close();
  log_message(0, "In %s: file '%s' processed", section.c_str(), LogSafe(entry.name).c_str());
  return kStatusDelivered;
}
