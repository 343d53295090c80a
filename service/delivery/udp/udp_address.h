// A device's address as the UDP device protocol knows it: an IPv4 address
// and a port, shown and used as a map key in the form "a.b.c.d:port".
#pragma once

#include <netinet/in.h>

#include <cstdint>

#include "engine/foundation/text/gstr.h"

struct GUdpAddress {
  uint32_t ip = 0;    // network byte order
  uint16_t port = 0;  // host byte order

  static GUdpAddress Of(const sockaddr_in& address);
  // "a.b.c.d:port" with a dotted IPv4 address (no short or octal forms, no
  // names) and a port of 1 to 65535; false for anything else.
  static bool Parse(const GStr& text, GUdpAddress* address);

  sockaddr_in ToSockaddr() const;
  // "a.b.c.d".
  GStr IpText() const;
  // "a.b.c.d:port".
  GStr Text() const { return GStr::Format("%s:%d", IpText().c_str(), port); }
  // The address and port in one number, 0 for no address: what a file that
  // awaits an acknowledgement keeps of its device (queue/file_entry.h).
  uint64_t Key() const { return static_cast<uint64_t>(ip) << 16 | port; }

  friend bool operator==(const GUdpAddress& a, const GUdpAddress& b) { return a.ip == b.ip && a.port == b.port; }
};
