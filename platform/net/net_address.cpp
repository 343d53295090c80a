/*
 * Parses numeric hosts, writes addresses as text and compares them. AsIPv4 and AsIPv6 check both
 * family and length before they cast, and give null otherwise. IPv4Of builds on them to bring an
 * IPv4 address and its IPv6 form down to one value. AddressText and SameHostAddress ask IPv4Of
 * first and turn to plain IPv6 only when it says no, which is what makes both forms count as one
 * host.
 */
#include "platform/net/net_address.h"

#include <arpa/inet.h>
#include <netdb.h>

#include <cstring>

namespace platform {
namespace {

const sockaddr_in6* AsIPv6(const sockaddr* address, socklen_t length) {
  if (address->sa_family != AF_INET6 || length < static_cast<socklen_t>(sizeof(sockaddr_in6))) return nullptr;
  return reinterpret_cast<const sockaddr_in6*>(address);
}

const sockaddr_in* AsIPv4(const sockaddr* address, socklen_t length) {
  if (address->sa_family != AF_INET || length < static_cast<socklen_t>(sizeof(sockaddr_in))) return nullptr;
  return reinterpret_cast<const sockaddr_in*>(address);
}

}  // namespace

bool ParseNumericHost(const char* text, NetAddress* address) {
  if (text == nullptr) return false;
  // The plain forms directly; getaddrinfo for the rest (short and octal IPv4
  // forms, scopes), which costs a good deal more.
  address->storage = {};
  auto* v4 = reinterpret_cast<sockaddr_in*>(&address->storage);
  if (inet_pton(AF_INET, text, &v4->sin_addr) == 1) {
    // The storage was cleared above, so the port stays 0 and AddressText shows none.
    v4->sin_family = AF_INET;
    address->length = sizeof *v4;
    return true;
  }
  auto* v6 = reinterpret_cast<sockaddr_in6*>(&address->storage);
  if (inet_pton(AF_INET6, text, &v6->sin6_addr) == 1) {
    v6->sin6_family = AF_INET6;
    address->length = sizeof *v6;
    return true;
  }
  addrinfo hints{};
  hints.ai_flags = AI_NUMERICHOST;
  hints.ai_family = AF_UNSPEC;
  addrinfo* result = nullptr;
  if (getaddrinfo(text, nullptr, &hints, &result) != 0) return false;
  // Kept in a flag instead of returning at once, because the result list has to be freed either
  // way.
  bool fits = result->ai_addrlen <= sizeof address->storage;
  if (fits) {
    memcpy(&address->storage, result->ai_addr, result->ai_addrlen);
    address->length = result->ai_addrlen;
  }
  freeaddrinfo(result);
  return fits;
}

std::string AddressText(const sockaddr* address, socklen_t length) {
  char text[INET6_ADDRSTRLEN + 32];
  uint32_t ipv4;
  if (IPv4Of(address, length, &ipv4)) {
    in_addr in{ipv4};
    inet_ntop(AF_INET, &in, text, sizeof text);
    // IPv4Of has succeeded, so the family alone tells which cast holds, and the pointer is not
    // null.
    uint16_t port = address->sa_family == AF_INET ? AsIPv4(address, length)->sin_port
                                                  : AsIPv6(address, length)->sin6_port;
    std::string result = text;
    if (port != 0) result += ":" + std::to_string(ntohs(port));
    return result;
  }
  const sockaddr_in6* v6 = AsIPv6(address, length);
  if (v6 == nullptr) return std::string();
  inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text);
  std::string result = text;
  if (v6->sin6_scope_id != 0) result += "%" + std::to_string(v6->sin6_scope_id);
  // The brackets keep the port's colon apart from the address's own: fe80::1 with scope 2 and port
  // 80 becomes "[fe80::1%2]:80".
  if (v6->sin6_port != 0) result = "[" + result + "]:" + std::to_string(ntohs(v6->sin6_port));
  return result;
}

bool IPv4Of(const sockaddr* address, socklen_t length, uint32_t* ipv4) {
  if (const sockaddr_in* v4 = AsIPv4(address, length)) {
    *ipv4 = v4->sin_addr.s_addr;
    return true;
  }
  const sockaddr_in6* v6 = AsIPv6(address, length);
  if (v6 == nullptr || !IN6_IS_ADDR_V4MAPPED(&v6->sin6_addr)) return false;
  memcpy(ipv4, v6->sin6_addr.s6_addr + 12, sizeof *ipv4);
  return true;
}

bool SameHostAddress(const sockaddr* a, socklen_t a_length, const sockaddr* b, socklen_t b_length) {
  uint32_t a4 = 0;
  uint32_t b4 = 0;
  bool a_is_v4 = IPv4Of(a, a_length, &a4);
  bool b_is_v4 = IPv4Of(b, b_length, &b4);
  // Both flags are needed, not just the values: a side that is not IPv4 leaves its value at 0,
  // which would otherwise equal 0.0.0.0.
  if (a_is_v4 || b_is_v4) return a_is_v4 && b_is_v4 && a4 == b4;
  const sockaddr_in6* a6 = AsIPv6(a, a_length);
  const sockaddr_in6* b6 = AsIPv6(b, b_length);
  // Two addresses that are neither IPv4 nor IPv6 give null here and never count as the same host.
  return a6 && b6 && memcmp(&a6->sin6_addr, &b6->sin6_addr, sizeof a6->sin6_addr) == 0;
}

}  // namespace platform
