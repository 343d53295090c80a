/*
 * Checks how numeric host text becomes a socket address, how an address is turned back into text,
 * and how two addresses are compared. Host names and malformed numbers are refused. An IPv4
 * address and its IPv6-mapped form count as the same host throughout.
 */
#include "platform/net/net_address.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <string>

namespace {

// For text that must parse; a failure is reported with that text and the test goes on.
platform::NetAddress Parse(const char* text) {
  platform::NetAddress address;
  EXPECT_TRUE(platform::ParseNumericHost(text, &address)) << text;
  return address;
}

TEST(NetAddress, NumericHostsParseAndNamesDoNot) {
  struct Case {
    const char* text;
    const char* shown;  // null: not an address
  } cases[] = {
      {"10.1.2.3", "10.1.2.3"},
      {"127.1", "127.0.0.1"},         // the short form getaddrinfo accepts
      {"010.0.0.1", "8.0.0.1"},       // and the octal one
      {"::ffff:10.1.2.3", "10.1.2.3"},
      {"2001:DB8:0::1", "2001:db8::1"},
      {"fe80::1%1", "fe80::1%1"},
      {"pc.lan", nullptr},
      {"", nullptr},
      {"10.1.2.3.4", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    platform::NetAddress address;
    bool parsed = platform::ParseNumericHost(c.text, &address);
    EXPECT_EQ(parsed, c.shown != nullptr);
    if (parsed) {
      EXPECT_EQ(platform::AddressText(address.get(), address.length), c.shown);
    }
  }
}

TEST(NetAddress, TextShowsAPortThatIsNotZero) {
  platform::NetAddress v4 = Parse("10.1.2.3");
  // Ports are stored in network byte order, hence htons. The cast fits because the parsed text was
  // IPv4.
  reinterpret_cast<sockaddr_in*>(&v4.storage)->sin_port = htons(25);
  EXPECT_EQ(platform::AddressText(v4.get(), v4.length), "10.1.2.3:25");
  platform::NetAddress v6 = Parse("::1");
  reinterpret_cast<sockaddr_in6*>(&v6.storage)->sin6_port = htons(587);
  // The brackets keep the colons of the address apart from the one before the port.
  EXPECT_EQ(platform::AddressText(v6.get(), v6.length), "[::1]:587");
}

TEST(NetAddress, AnIPv4AddressEqualsItsIPv6Form) {
  platform::NetAddress v4 = Parse("10.1.2.3");
  platform::NetAddress mapped = Parse("::ffff:10.1.2.3");
  platform::NetAddress other = Parse("10.1.2.4");
  platform::NetAddress v6 = Parse("2001:db8::1");
  EXPECT_TRUE(platform::SameHostAddress(v4.get(), v4.length, mapped.get(), mapped.length));
  EXPECT_FALSE(platform::SameHostAddress(v4.get(), v4.length, other.get(), other.length));
  // An IPv6 address that is not a mapped one has no IPv4 form to compare.
  EXPECT_FALSE(platform::SameHostAddress(v4.get(), v4.length, v6.get(), v6.length));
  EXPECT_TRUE(platform::SameHostAddress(v6.get(), v6.length, v6.get(), v6.length));
  uint32_t ipv4 = 0;
  EXPECT_TRUE(platform::IPv4Of(mapped.get(), mapped.length, &ipv4));
  // inet_addr gives network byte order, so IPv4Of must answer in that order too.
  EXPECT_EQ(ipv4, inet_addr("10.1.2.3"));
  EXPECT_FALSE(platform::IPv4Of(v6.get(), v6.length, &ipv4));
}

}  // namespace
