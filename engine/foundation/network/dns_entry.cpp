/*
 * Sorts a key into address or host name by parsing alone, without a look-up, and fills in the half
 * that this settles.
 */
#include "engine/foundation/network/dns_entry.h"

#include "platform/net/net_address.h"

DNSEntry::DNSEntry(const GStr& entry_key, int64_t entry_expiry) : key(entry_key), expiry(entry_expiry) {
  platform::NetAddress address;
  if (!platform::ParseNumericHost(key.c_str(), &address)) {
    host_name = key;
    name_known = true;
    created_for_name = true;
    return;
  }
  if (platform::IPv4Of(address.get(), address.length, &ipv4)) {
    address_kind = kIPv4;
  } else {
    address_kind = kIPv6;
  }
  std::string text = platform::AddressText(address.get(), address.length);
  // The key stands in when no text can be made.
  address_text = text.empty() ? key : GStr(text.c_str());
}
