// The destinations whose senders are not part of this build yet (HTTP,
// HTTPS, internal URLs): a section may name one, but each of its files is
// logged as not deliverable ("In %s: cannot deliver '%s': sending to '%s' is
// not part of this build") and stays where it is, inactive, without any
// response action. Each kind's own folder replaces its line in the factory.
#pragma once

#include <memory>

#include "service/config/section_config.h"
#include "service/delivery/delivery.h"

class GNotBuiltDelivery final : public GDelivery {
 public:
  // `section` must outlive the delivery.
  explicit GNotBuiltDelivery(const GSectionConfig& section) : section_(section) {}

  GDeliveryResult Deliver(GFileEntry& entry, platform::ExclusiveFile file) override;

 private:
  const GSectionConfig& section_;
};

std::unique_ptr<GDelivery> MakeNotBuiltDelivery(const GSectionConfig& section);
