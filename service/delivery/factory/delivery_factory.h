// The one place that knows every delivery kind: a section's delivery is made
// here, once, from its URL ("null", or the URL's scheme without regard to
// case). A new kind is a folder of its own beside null/ and one line in the
// table of delivery_factory.cpp.
#pragma once

#include <memory>

#include "service/config/section_config.h"
#include "service/delivery/delivery.h"

// The delivery of `section` (which must outlive it). Throws GStr "Error in
// URL '%s': scheme '%s' not supported" (the URL with its password masked,
// the scheme as written) for a scheme no kind serves, which stops the
// start-up.
std::unique_ptr<GDelivery> MakeDelivery(const GSectionConfig& section);

// At shut-down, before the sections go: each kind lets go of what it keeps
// for the whole process (the FTP sender's internet library).
void CloseDeliveryKinds();
