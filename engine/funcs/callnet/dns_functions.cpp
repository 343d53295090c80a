// Host names and addresses through the process's DNS cache. A key that is
// itself a name is its own host name, and one that is an address its own
// address: neither needs a look-up.
#include "engine/foundation/network/dns_cache.h"
#include "engine/funcs/callnet/callnet_handlers.h"

namespace callnet {
namespace {

GStr KeyOf(const PositionalArguments& arguments) {
  GStr key(arguments[0].GetString());
  key.Trim();
  return key;
}

refptr<const DNSEntry> Entry(const GStr& key, const PositionalArguments& arguments) {
  return TheDNSCache().Find(key.c_str(), arguments.Count() > 1 && arguments[1].GetBool());
}

void SetTextOrUndef(ZenItem& result, const GStr& text) {
  if (text.IsEmpty()) {
    result.SetUndef();
  } else {
    result.SetString(text.c_str(), text.GetLength());
  }
}

}  // namespace

bool AddressToHost(ZenItem& result, const PositionalArguments& arguments) {
  const GStr key = KeyOf(arguments);
  const DNSEntry form(key, 0);
  if (form.name_known) {
    SetTextOrUndef(result, form.host_name);
    return true;
  }
  const refptr<const DNSEntry> entry = Entry(key, arguments);
  SetTextOrUndef(result, entry && entry->name_known ? entry->host_name : GStr());
  return true;
}

bool HostToAddress(ZenItem& result, const PositionalArguments& arguments) {
  const GStr key = KeyOf(arguments);
  const DNSEntry form(key, 0);
  if (form.address_kind != DNSEntry::kUnknown) {
    SetTextOrUndef(result, form.address_text);
    return true;
  }
  const refptr<const DNSEntry> entry = Entry(key, arguments);
  const bool known = entry && (entry->address_kind == DNSEntry::kIPv4 || entry->address_kind == DNSEntry::kIPv6);
  SetTextOrUndef(result, known ? entry->address_text : GStr());
  return true;
}

}  // namespace callnet
