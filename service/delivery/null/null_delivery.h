// The "null" destination: a file is accepted as delivered without being read
// or sent anywhere, and the response actions see status 200.
#pragma once

#include <memory>

#include "service/config/section_config.h"
#include "service/delivery/delivery.h"

class GNullDelivery final : public GDelivery {
 public:
  // `section` must outlive the delivery.
  explicit GNullDelivery(const GSectionConfig& section) : section_(section) {}

  // Closes the file unread, logs it processed and settles it with 200.
  GDeliveryResult Deliver(GFileEntry& entry, platform::ExclusiveFile file) override;

 private:
  const GSectionConfig& section_;
};

std::unique_ptr<GDelivery> MakeNullDelivery(const GSectionConfig& section);
