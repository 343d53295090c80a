/*
 * Refuses each file it is given: the file is closed unread, an error with its name and the URL's
 * scheme is logged, and the result reports it as not delivered.
 */
#include "service/delivery/not_built/not_built_delivery.h"

#include "engine/foundation/text/log_safe.h"
#include "service/log/section_log.h"

GDeliveryResult GNotBuiltDelivery::Deliver(GFileEntry& entry, platform::ExclusiveFile file) {
  file.Close();
  section_log(kLogError, section_.name(), "cannot deliver '%s': sending to '%s' is not part of this build",
              LogSafe(entry.name).c_str(), LogSafe(section_.destination.scheme).c_str());
  return GDeliveryResult::NotDelivered();
}

std::unique_ptr<GDelivery> MakeNotBuiltDelivery(const GSectionConfig& section) {
  return std::make_unique<GNotBuiltDelivery>(section);
}
