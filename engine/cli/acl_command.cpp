// strovane-cli acl <list> <host>: how a host access list decides for a host,
// as the engine decides for "sysinfo acl" and its trusted proxies. Prints the
// result (1 allowed, -1 denied, 0 not mentioned), the deciding entry and how
// many name look-ups the check took. Entries that read otherwise than they
// are written are reported on standard error.
#include "engine/cli/cli_commands.h"
#include "engine/cli/cli_error_log.h"
#include "engine/cli/cli_lookups.h"
#include "engine/foundation/network/host_acl.h"
#include "platform/text/codepage.h"

int AclCommand(const std::vector<std::string>& args, FILE* out, FILE* err) {
  static const CliCommand& self = *FindCliCommand("acl");
  if (args.size() != 2) return CliUsage(self, err);
  ScopedCliErrorLog warnings(err);
  CliLookups lookups;
  HostAcl acl;
  acl.Add(platform::Utf8ToCp1252(args[0]).c_str());
  const HostAclEntry* deciding = acl.FindMatch(platform::Utf8ToCp1252(args[1]).c_str());
  int result = deciding == nullptr ? 0 : deciding->deny() ? -1 : 1;
  fprintf(out, "%d\n", result);
  fprintf(out, "entry: %s\n", deciding ? platform::Cp1252ToUtf8(deciding->text().view()).c_str() : "(none)");
  fprintf(out, "lookups: %d\n", lookups.count());
  return kCliDone;
}
