/*
 * Turns the uids of the calling thread, and the host values of the registry, into texts for
 * display. A failed account lookup gives the bracketed error text alone, without a host in front.
 */
#include "engine/foundation/registry/host_identity.h"

#include <string>

#include "engine/foundation/registry/gregkey.h"
#include "engine/foundation/system/system_texts.h"
#include "platform/process/account.h"
#include "platform/text/codepage.h"

GStr GetUserIdentity(bool thread_first, bool name_only) {
  const platform::ThreadUids uids = platform::GetThreadUids();
  const bool impersonating = thread_first && uids.Impersonating();
  std::string name;
  if (!platform::LookupAccountName(impersonating ? uids.effective : uids.real, name)) {
    GStr error = GetLastErrorText();
    // Trailing blanks and line ends go first, so that the closing bracket follows the text
    // directly.
    error.TrimRight(" \t\r\n");
    return "[Error: " + error + "]";
  }
  const GStr account(platform::Utf8ToCp1252(name));  // names on Linux are UTF-8
  if (name_only) return account;
  GStr identity = GetHostName(false) + "\\" + account;
  if (impersonating) identity += " (SecurityImpersonation)";
  return identity;
}

GStr GetHostName(bool with_domain) {
  GRegKey key(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Services\\Tcpip\\Parameters");
  GStr result = key.GetString("Hostname", "");
  if (with_domain) {
    const GStr domain = key.GetString("Domain", "");
    // "web1" with the domain "example.org" gives "web1.example.org"; an empty domain adds no dot.
    if (!domain.IsEmpty()) result += "." + domain;
  }
  return result;
}
