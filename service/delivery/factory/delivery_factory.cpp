/*
 * Turns the kind named by a section's URL into a delivery object by way of one table, whose rows
 * also hold each kind's process-wide clean-up. MakeDelivery stops at the first row that matches,
 * while CloseDeliveryKinds walks the whole table whether or not a kind was used.
 */
#include "service/delivery/factory/delivery_factory.h"

#include "service/delivery/ftp/ftp_delivery.h"
#include "service/delivery/ftp/ftp_session.h"
#include "service/delivery/http/http_delivery.h"
#include "service/delivery/http/http_session.h"
#include "service/delivery/internal/internal_delivery.h"
#include "service/delivery/null/null_delivery.h"
#include "service/delivery/udp/udp_delivery.h"
#include "service/log/url_mask.h"

namespace {

struct DeliveryKind {
  const char* name;  // "null" or a scheme, in lower case
  std::unique_ptr<GDelivery> (*make)(const GSectionConfig& section);
  void (*close)();  // releases what the kind keeps for the whole process; may be null
};

// "http" and "https" share a maker and a closer, so close_winhttp runs twice at shut-down and has
// to bear the second call. The same goes for a closer whose kind never delivered anything.
constexpr DeliveryKind kDeliveryKinds[] = {
    {"null", MakeNullDelivery, nullptr},
    {"ftp", MakeFtpDelivery, close_wininet},
    {"http", MakeHttpDelivery, close_winhttp},
    {"https", MakeHttpDelivery, close_winhttp},
    {"udp", MakeUdpDelivery, nullptr},
    {"internal", MakeInternalDelivery, nullptr},
};

}  // namespace

std::unique_ptr<GDelivery> MakeDelivery(const GSectionConfig& section) {
  const GStr kind = section.DeliveryKind();
  for (const DeliveryKind& known : kDeliveryKinds) {
    if (kind == known.name) return known.make(section);
  }
  throw GStr::Format("Error in URL '%s': scheme '%s' not supported", MaskUrlPassword(section.url).c_str(),
                     section.destination.scheme.c_str());
}

void CloseDeliveryKinds() {
  for (const DeliveryKind& known : kDeliveryKinds) {
    if (known.close != nullptr) known.close();
  }
}
