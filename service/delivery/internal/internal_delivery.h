// Delivery to an internal URL ("internal://<application>/<path>"): each
// file is run as a POST request through the service's own Strovane engine
// (internal_engine.h), its path the URL's path followed by
// the file information query (file_info_query.h), its body the file's bytes,
// read whole, with the file's content type. When the section has a user (in
// the URL or in "authentication") the request carries its Base64
// "user:password" as Basic credentials.
//
// The engine's status, status text, content type and body go to the common
// ending (delivery_ending.h). A file that cannot be read gives 999 after
// "In %s: sending of '%s' to %s failed.\n\t%s" (URL with its password
// masked); so does a file too large for a request (4 GB and more). Level 6
// has "In %s: sending request to %s" before the request. A failure of the
// engine itself is thrown as its text (a GStr), which stops the service.
#pragma once

#include <memory>

#include "service/config/section_config.h"
#include "service/delivery/delivery.h"

class GInternalDelivery final : public GDelivery {
 public:
  // `section` must outlive the delivery.
  explicit GInternalDelivery(const GSectionConfig& section) : section_(section) {}

  GDeliveryResult Deliver(GFileEntry& entry, platform::ExclusiveFile file) override;

 private:
  const GSectionConfig& section_;
};

std::unique_ptr<GDelivery> MakeInternalDelivery(const GSectionConfig& section);
