// DNSEntry: what the DNS cache knows of one host, under the text it was asked
// for (a host name or an address).
//
// An entry is complete once its name is settled (found, given as the key, or
// the look-up failed) and its address kind is known. Entries are shared by
// reference and never change once the cache has published them: a look-up
// completes a copy, which then takes the old entry's place.
#pragma once

#include <cstdint>

#include "common/refptr.h"
#include "engine/foundation/text/gstr.h"

class DNSEntry : public RefBase_TS {
 public:
  enum AddressKind : uint8_t { kUnknown = 0, kIPv4 = 4, kIPv6 = 6, kFailed = 99 };

  DNSEntry() = default;
  DNSEntry(const DNSEntry& other) = default;
  // An entry for `key` (already trimmed), classified by its form: an address
  // (an IPv4 address in IPv6 form counts as IPv4) gives the address kind and
  // text and leaves the name to find; anything else is a host name, known
  // at once, whose address is to find.
  DNSEntry(const GStr& key, int64_t expiry);

  bool IsComplete() const { return name_known && address_kind != kUnknown; }

  GStr key;                 // the text the entry was made for
  bool name_known = false;  // found, given as the key, or the look-up failed
  GStr host_name;
  uint8_t address_kind = kUnknown;
  GStr address_text;        // dotted IPv4, or IPv6 in its short form
  uint32_t ipv4 = 0;        // network byte order; 0 unless kind 4
  int64_t expiry = 0;       // seconds since 1970; 0 never expires
  // Made for a host name (the localhost seed included): its name is the key,
  // never the answer of a reverse look-up.
  bool created_for_name = false;
};
