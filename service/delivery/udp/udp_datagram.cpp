/*
 * Writes and reads the fixed header in front of a payload. Both directions use shifts, not memory
 * copies, so the bytes are the same on any machine: device 258 goes out as 1, 2 and packet id 258
 * as 2, 1.
 */
#include "service/delivery/udp/udp_datagram.h"

std::string EncodeUdpDatagram(const GUdpHeader& header, std::string_view payload) {
  std::string datagram;
  datagram.reserve(kUdpHeaderSize + payload.size());
  datagram += static_cast<char>(header.device >> 8);
  datagram += static_cast<char>(header.device & 0xFF);
  datagram += static_cast<char>(header.packet_id & 0xFF);
  datagram += static_cast<char>(header.packet_id >> 8);
  datagram += header.type;
  datagram += payload;
  return datagram;
}

bool DecodeUdpHeader(std::string_view datagram, GUdpHeader* header) {
  if (datagram.size() < kUdpHeaderSize) return false;
  // The step through unsigned char matters: a plain char of 0x80 or more may be negative, and its
  // sign bits would spoil the combined number.
  const auto byte = [&](size_t i) { return static_cast<uint16_t>(static_cast<unsigned char>(datagram[i])); };
  header->device = static_cast<uint16_t>(byte(0) << 8 | byte(1));
  header->packet_id = static_cast<uint16_t>(byte(2) | byte(3) << 8);
  header->type = datagram[4];
  return true;
}
