// What a listening section does with each datagram it receives.
//
//   fewer than 5 bytes  logged (level 6 "In %s: Got only %d bytes of UDP data
//                       from %s:%d"), nothing else
//   "!"                 an acknowledgement: the file that awaits it, in
//                       whichever section sent it, gets status 200
//                       (udp_sections.h)
//   "?"                 a poll: acknowledged, refreshes the device, no file
//   "I" and data        stored as a file (udp_data_files.h), then
//                       acknowledged; "I" makes the device known
//   type CR or LF       logged, neither stored nor acknowledged: the type's
//                       row of the file could not hold it
//
// Every packet but an acknowledgement is answered with "!" (its device
// number and packet id echoed) and tells the device maps (udp_devices.h) of
// its sender; a device still unknown is asked to identify itself with a "Q"
// packet. A datagram is acknowledged only once it is stored: one that cannot
// be stored (a full disk) goes unacknowledged, so the device sends it again,
// and so does one larger than the 1600-byte receive buffer, which arrived cut
// short.
//
// With "allowfrom" (a host access list: addresses, networks, names) only the
// hosts it allows may send; a packet from any other is logged and dropped.
// Outside text (payloads, types) shows in the log through LogSafe.
#pragma once

#include <cstddef>
#include <string_view>

#include "engine/foundation/network/host_acl.h"
#include "platform/files/file_system.h"
#include "service/config/section_config.h"
#include "service/delivery/udp/udp_datagram.h"
#include "service/delivery/udp/udp_packet_counter.h"
#include "service/delivery/udp/udp_sections.h"
#include "service/sources/udp/udp_data_files.h"

// The receive buffer: a longer datagram arrives cut to this size.
inline constexpr size_t kUdpReceiveBufferSize = 1600;

// What a receiver works with besides its section: the service's own unless
// a test gives others. All must outlive the receiver.
struct GUdpReceiverParts {
  const GUdpSections* sections = &TheUdpSections();
  GUdpPacketCounter* counter = &TheUdpPacketCounter();
  platform::FileSystem* file_system = &platform::RealFileSystem();  // the data files are written through it
};

class GUdpReceiver {
 public:
  // `section` and `link` (the section's socket and devices) must outlive the
  // receiver.
  GUdpReceiver(const GSectionConfig& section, GUdpLink& link, const GUdpReceiverParts& parts = {});

  // One datagram from `from`: `received` holds its first bytes (at most the
  // buffer's size), `size` is its whole length.
  void OnDatagram(std::string_view received, size_t size, const GUdpAddress& from);

 private:
  bool Allowed(const GUdpAddress& from);
  void Log(std::string_view received, const GUdpAddress& from);
  bool Store(const GUdpHeader& header, std::string_view payload, const GStr& sender);
  void Reply(const GUdpAddress& to, const GUdpHeader& header, const char* failure);

  const GSectionConfig& section_;
  GUdpLink& link_;
  const GUdpSections& sections_;
  GUdpPacketCounter& counter_;
  HostAcl allowfrom_;
  GUdpDataFiles files_;
};
