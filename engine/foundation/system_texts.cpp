/*
 * Produces texts for error codes and names the account and host the process runs under.
 * GetUserIdentity builds on the others: GetHostName supplies its prefix, and GetLastErrorText
 * explains a lookup that failed.
 */
#include "engine/foundation/system_texts.h"

#include <cstring>
#include <string>

#include "engine/foundation/gregkey.h"
#include "platform/account.h"
#include "platform/codepage.h"
#include "platform/internet_response.h"
#include "platform/last_error.h"
#include "platform/win32_texts.h"

namespace {

constexpr uint32_t kInternetExtendedError = 12003;

}  // namespace

GStr GetErrorText(uint32_t code) {
  const int number = static_cast<int>(code);
  const char* text = platform::Win32ErrorText(code);
  if (text == nullptr) text = platform::WinInetErrorText(code);
  GStr message;
  if (text != nullptr) {
    message = text;
  } else {
    char buffer[1024];
    message = strerror_r(number, buffer, sizeof buffer);
  }
  // Line breaks go before the number is added, so text and code share one line.
  message.Remove('\r');
  message.Remove('\n');
  GStr result = GStr::Format("%s (%d)", message.c_str(), number);
  if (code == kInternetExtendedError) {
    result += '\n';
    result += GStr(platform::GetLastInternetResponse());
  }
  return result;
}

GStr GetLastErrorText() { return GetErrorText(platform::GetLastError()); }

GStr GetUserIdentity(bool thread_first, bool name_only) {
  const platform::ThreadUids uids = platform::GetThreadUids();
  // The effective id is used only when the caller asks for the thread and it is impersonating;
  // otherwise the real id is looked up.
  const bool impersonating = thread_first && uids.Impersonating();
  std::string name;
  if (!platform::LookupAccountName(impersonating ? uids.effective : uids.real, name)) {
    // A failed lookup comes back as bracketed text, even with `name_only`, so callers get no
    // separate failure sign.
    GStr error = GetLastErrorText();
    error.TrimRight(" \t\r\n");
    return "[Error: " + error + "]";
  }
  const GStr account(platform::Utf8ToCp1252(name));  // names on Linux are UTF-8
  if (name_only) return account;
  // Host "web1" and account "app" give "web1\app".
  GStr identity = GetHostName(false) + "\\" + account;
  if (impersonating) identity += " (SecurityImpersonation)";
  return identity;
}

GStr GetHostName(bool with_domain) {
  GRegKey key(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Services\\Tcpip\\Parameters");
  GStr result = key.GetString("Hostname", "");
  if (with_domain) {
    const GStr domain = key.GetString("Domain", "");
    // The dot comes with the domain, so an empty one leaves "web1" rather than "web1.".
    if (!domain.IsEmpty()) result += "." + domain;
  }
  return result;
}
