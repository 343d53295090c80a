/*
 * Ends a delivery without any transfer: the section serves only to name the log line, and the
 * outcome does not depend on the file's content.
 */
#include "service/delivery/null/null_delivery.h"

#include "engine/foundation/text/log_safe.h"
#include "service/log/section_log.h"

GDeliveryResult GNullDelivery::Deliver(GFileEntry& entry, platform::ExclusiveFile file) {
  file.Close();
  section_log(kLogError, section_.name(), "file '%s' processed", LogSafe(entry.name).c_str());
  return GDeliveryResult::Settled(kStatusDelivered);
}

std::unique_ptr<GDelivery> MakeNullDelivery(const GSectionConfig& section) {
  return std::make_unique<GNullDelivery>(section);
}
