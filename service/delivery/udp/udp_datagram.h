// The datagrams of the UDP device protocol, in both directions:
//
//   offset  size  content
//   0       2     device number, unsigned, big-endian (0: the sender has none)
//   2       2     packet id: chosen by the sender of a data packet, echoed
//                 unchanged in its acknowledgement
//   4       1     packet type, one character
//   5       rest  payload (may be empty)
//
// A packet id is handled as the number its two bytes give read
// little-endian, which is how the service's own counter holds it in memory:
// the bytes go out and are matched exactly as they came.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

inline constexpr size_t kUdpHeaderSize = 5;

// Packet types the service gives meaning to; any other is data.
inline constexpr char kUdpAck = '!';
inline constexpr char kUdpPoll = '?';
inline constexpr char kUdpIdentification = 'I';
inline constexpr char kUdpIdentificationRequest = 'Q';

struct GUdpHeader {
  uint16_t device = 0;
  uint16_t packet_id = 0;
  char type = 0;
};

std::string EncodeUdpDatagram(const GUdpHeader& header, std::string_view payload = {});

// The header of `datagram`; false when it holds fewer than 5 bytes.
bool DecodeUdpHeader(std::string_view datagram, GUdpHeader* header);
