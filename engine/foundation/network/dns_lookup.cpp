/*
 * Fills in the missing half of a DNS entry in place: the address from the host name, or the host
 * name from the address. Both directions ask the resolver through Network() and turn its failures
 * into Winsock codes in the last error. A forward answer is held by AddressList, so a return or
 * break in the middle of a walk still frees it. LookUpName uses the forward direction as well, to
 * confirm the name it was given before it touches the entry.
 */
#include "engine/foundation/network/dns_lookup.h"

#include <netdb.h>

#include <cerrno>

#include "engine/foundation/hooks/network_hooks.h"
#include "engine/foundation/hooks/trace_hooks.h"
#include "platform/base/last_error.h"
#include "platform/net/net_address.h"
#include "platform/net/socket_errors.h"

namespace {

// The resolver's answer for `name`, freed at the end of its scope.
class AddressList {
 public:
  AddressList(const char* name, int flags) {
    addrinfo hints{};
    hints.ai_flags = flags;
    hints.ai_family = AF_UNSPEC;
    // Cleared so that the errno handed to WsaErrorFromResolver comes from this call and not from
    // an earlier one.
    errno = 0;
    int result = Network().GetAddrInfo(name, &hints, &list_);
    if (result != 0) {
      platform::SetLastError(platform::WsaErrorFromResolver(result, errno));
      // A failed call must leave null here: begin() then reads as an empty answer and the
      // destructor frees nothing.
      list_ = nullptr;
    }
  }
  ~AddressList() {
    if (list_) Network().FreeAddrInfo(list_);
  }
  AddressList(const AddressList&) = delete;
  AddressList& operator=(const AddressList&) = delete;

  const addrinfo* begin() const { return list_; }

 private:
  addrinfo* list_ = nullptr;
};

bool NameLeadsBackTo(const char* name, const platform::NetAddress& address) {
  AddressList answers(name, 0);
  // The constructor has already stored the reason, so it is not overwritten with kWsaHostNotFound.
  if (!answers.begin()) return false;
  for (const addrinfo* a = answers.begin(); a; a = a->ai_next) {
    if (platform::SameHostAddress(a->ai_addr, a->ai_addrlen, address.get(), address.length)) return true;
  }
  platform::SetLastError(platform::kWsaHostNotFound);
  return false;
}

}  // namespace

bool LookUpAddress(DNSEntry& entry) {
  AddressList answers(entry.host_name.c_str(), AI_ALL);
  for (const addrinfo* a = answers.begin(); a; a = a->ai_next) {
    std::string text = platform::AddressText(a->ai_addr, a->ai_addrlen);
    if (text.empty()) continue;
    entry.address_text = GStr(text.c_str());
    // IPv4 ends the walk, IPv6 does not: an IPv6 address followed by an IPv4 one ends as kIPv4
    // with the second text.
    if (platform::IPv4Of(a->ai_addr, a->ai_addrlen, &entry.ipv4)) {
      entry.address_kind = DNSEntry::kIPv4;
      break;
    }
    entry.address_kind = DNSEntry::kIPv6;
  }
  // Success is read from the kind, so the entry must arrive with kUnknown. An answer without a
  // usable address gets its own code, while a resolver failure keeps the one already set.
  if (entry.address_kind == DNSEntry::kUnknown) {
    if (answers.begin()) platform::SetLastError(platform::kWsaNoData);
    return false;
  }
  TraceLine("Found IPv%d address %s", entry.address_kind, entry.address_text.c_str());
  return true;
}

bool LookUpName(DNSEntry& entry) {
  platform::NetAddress address;
  if (!platform::ParseNumericHost(entry.address_text.c_str(), &address)) {
    platform::SetLastError(platform::kWsaInvalidArgument);
    return false;
  }
  char name[1025];
  errno = 0;
  // NI_NAMEREQD makes an address without a name fail instead of returning its numeric text as the
  // name.
  int result = Network().GetNameInfo(address.get(), address.length, name, sizeof name, NI_NAMEREQD);
  if (result != 0) {
    platform::SetLastError(platform::WsaErrorFromResolver(result, errno));
    return false;
  }
  if (!NameLeadsBackTo(name, address)) {
    TraceLine("Hostname '%s' does not lead back to %s", name, entry.address_text.c_str());
    return false;
  }
  TraceLine("Found hostname '%s'", name);
  entry.host_name = name;
  entry.name_known = true;
  return true;
}
