// strovane-cli dns <name or address>: looks a host up as the engine's DNS
// cache does (a reverse name only when it leads back to the address) and
// prints the entry, with the reason when the look-up failed.
#include <cinttypes>

#include "engine/cli/cli_commands.h"
#include "engine/cli/cli_lookups.h"
#include "engine/foundation/system/system_texts.h"
#include "platform/base/last_error.h"
#include "platform/text/codepage.h"
#include "platform/time/clock.h"

namespace {

const char* KindText(uint8_t kind) {
  switch (kind) {
    case DNSEntry::kIPv4: return "IPv4";
    case DNSEntry::kIPv6: return "IPv6";
    case DNSEntry::kFailed: return "look-up failed";
    default: return "unknown";
  }
}

void Field(FILE* out, const char* name, const GStr& value) {
  fprintf(out, "%s: %s\n", name, platform::Cp1252ToUtf8(value.view()).c_str());
}

}  // namespace

int DnsCommand(const std::vector<std::string>& args, FILE* out, FILE* err) {
  static const CliCommand& self = *FindCliCommand("dns");
  if (args.size() != 1) return CliUsage(self, err);
  CliLookups lookups;
  refptr<const DNSEntry> entry = lookups.cache().Find(platform::Utf8ToCp1252(args[0]).c_str(), false);
  GStr reason = GetLastErrorText();
  Field(out, "key", entry->key);
  Field(out, "host name", entry->host_name);
  fprintf(out, "address kind: %d (%s)\n", entry->address_kind, KindText(entry->address_kind));
  if (entry->address_kind == DNSEntry::kFailed) Field(out, "reason", reason);
  Field(out, "address", entry->address_text);
  if (entry->expiry == 0) {
    fprintf(out, "expires: never\n");
  } else {
    fprintf(out, "expires: in %" PRId64 " s\n", entry->expiry - platform::CurrentClock().NowSeconds());
  }
  fprintf(out, "lookups: %d\n", lookups.count());
  return kCliDone;
}
