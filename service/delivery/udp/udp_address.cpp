/*
 * Converts device addresses between socket structures, text and GUdpAddress. The IP keeps network
 * byte order throughout while the port is swapped on the way in and out, so Of and ToSockaddr undo
 * each other.
 */
#include "service/delivery/udp/udp_address.h"

#include <arpa/inet.h>

GUdpAddress GUdpAddress::Of(const sockaddr_in& address) {
  return GUdpAddress{address.sin_addr.s_addr, ntohs(address.sin_port)};
}

bool GUdpAddress::Parse(const GStr& text, GUdpAddress* address) {
  const int colon = text.Find(':');
  if (colon < 0) return false;
  in_addr ip{};
  if (inet_pton(AF_INET, text.Left(colon).c_str(), &ip) != 1) return false;
  const GStr port = text.Mid(colon + 1);
  // With at most five digits the number cannot exceed 99999, so it never overflows before the
  // range check: "70000" is read in full and then refused, while "00080" gives 80.
  if (port.IsEmpty() || port.GetLength() > 5) return false;
  uint32_t number = 0;
  for (int i = 0; i < port.GetLength(); ++i) {
    if (port[i] < '0' || port[i] > '9') return false;
    number = number * 10 + static_cast<uint32_t>(port[i] - '0');
  }
  // The result is written only after this last check, so a failed parse leaves the caller's
  // address as it was.
  if (number == 0 || number > 65535) return false;
  *address = GUdpAddress{ip.s_addr, static_cast<uint16_t>(number)};
  return true;
}

sockaddr_in GUdpAddress::ToSockaddr() const {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = ip;
  address.sin_port = htons(port);
  return address;
}

GStr GUdpAddress::IpText() const {
  char dotted[INET_ADDRSTRLEN] = "";
  in_addr address{ip};
  inet_ntop(AF_INET, &address, dotted, sizeof dotted);
  return dotted;
}
