// The "udp://<section>" destination: each file is one datagram to the device
// that its first row names, sent through the socket of the listening section
// <section> (udp_send.h). The answer is 100 when the datagram went out; the
// device's acknowledgement settles the file with 200 later, through the
// section's response actions.
//
// When no active section has that name (a drive section that departed), the
// file is not delivered and no action runs: it is logged at level 0 as
// "Error: UDP procotol references unknown section '%s'" and postponed (due
// again after the initial delay, but not before a minute, rather than at
// every pass).
#pragma once

#include <memory>

#include "service/config/section_config.h"
#include "service/delivery/delivery.h"
#include "service/delivery/udp/udp_packet_counter.h"
#include "service/delivery/udp/udp_sections.h"

class GUdpDelivery final : public GDelivery {
 public:
  // Everything given must outlive the delivery.
  GUdpDelivery(const GSectionConfig& section, const GUdpSections& sections, GUdpPacketCounter& counter)
      : section_(section), sections_(sections), counter_(counter) {}

  GDeliveryResult Deliver(GFileEntry& entry, platform::ExclusiveFile file) override;

 private:
  const GSectionConfig& section_;
  const GUdpSections& sections_;
  GUdpPacketCounter& counter_;
};

// The delivery of a "udp" section, over the service's sections and counter.
std::unique_ptr<GDelivery> MakeUdpDelivery(const GSectionConfig& section);
