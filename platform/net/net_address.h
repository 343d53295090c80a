// IP addresses as the resolver gives them and as texts show them.
//
// An IPv4 address written in IPv6 form ("::ffff:a.b.c.d") is the IPv4
// address: it has that IPv4 value and that dotted text, so a client seen
// through a dual-stack socket is the same host as seen through an IPv4 one.
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdint>
#include <string>

namespace platform {

// Room for any address the resolver returns.
struct NetAddress {
  sockaddr_storage storage{};
  socklen_t length = 0;

  const sockaddr* get() const { return reinterpret_cast<const sockaddr*>(&storage); }
};

// Parses `text` as a numeric host, as getaddrinfo with AI_NUMERICHOST does
// (no name server is asked). False when it is no address (a name).
bool ParseNumericHost(const char* text, NetAddress* address);

// The address as text: dotted IPv4, IPv6 in its short form with "%scope" when
// it has a scope; with a port that is not 0, "a.b.c.d:port" or "[v6]:port".
// Empty for a family that is not IP.
std::string AddressText(const sockaddr* address, socklen_t length);

// The IPv4 address (network byte order) of an AF_INET address or of an IPv4
// address in IPv6 form; false for anything else.
bool IPv4Of(const sockaddr* address, socklen_t length, uint32_t* ipv4);

// True when both name the same host address (ports are not compared); an IPv4
// address equals its IPv6 form.
bool SameHostAddress(const sockaddr* a, socklen_t a_length, const sockaddr* b, socklen_t b_length);

}  // namespace platform
