/*
 * Splits a "run as" text into its parts, has PAM check the account and makes the calling thread
 * act as it. The steps in LogOnRunAs depend on their order, and each failing one leaves by an
 * exception, so the plain password is wiped before any throw.
 */
#include "engine/foundation/settings/run_as_logon.h"

#include <string.h>

#include <string>

#include "engine/foundation/errors/assertion.h"
#include "engine/foundation/errors/glog.h"
#include "engine/foundation/registry/host_identity.h"
#include "engine/foundation/registry/secret_scramble.h"
#include "platform/text/codepage.h"
#include "platform/base/last_error.h"
#include "platform/process/pam_logon.h"
#include "platform/process/thread_credentials.h"

namespace {

// explicit_bzero is not optimised away, as a memset of memory that is not read again could be.
void Wipe(std::string& text) { explicit_bzero(text.data(), text.size()); }

void Wipe(GStr& text) {
  const int length = text.GetLength();
  if (length == 0) return;
  explicit_bzero(text.GetBuffer(length), static_cast<size_t>(length));
  text.ReleaseBuffer(0);
}

[[noreturn]] void ThrowFailed(const char* function, uint32_t code, int line) {
  // ThrowWinError is not handed the code, so it is left as the thread's last error.
  platform::SetLastError(code);
  ThrowWinError(function, "settings", line);
}

}  // namespace

RunAsAccount ParseRunAs(const GStr& text) {
  RunAsAccount account;
  const int colon = text.Find(':');
  const GStr name = colon >= 0 ? text.Left(colon) : text;
  if (colon >= 0) {
    account.password = text.Mid(colon + 1);
    account.has_password = true;
  }
  // Only the part before the ':' is searched, so a backslash in the password does no harm:
  // "corp\bob:a\b:c" gives "corp", "bob" and "a\b:c".
  const int backslash = name.Find('\\');
  account.domain = backslash >= 0 ? name.Left(backslash) : GStr();
  account.user = backslash >= 0 ? name.Mid(backslash + 1) : name;
  return account;
}

GStr PamUserName(const RunAsAccount& account) {
  if (account.domain.IsEmpty() || account.domain == "." || account.domain.CompareNoCase(GetHostName(false)) == 0) {
    return account.user;
  }
  return account.domain + "\\" + account.user;
}

RunAsCredentials LogOnRunAs(const GStr& run_as) {
  GStr text = UnscrambleSecret(run_as, nullptr);
  RunAsAccount account = ParseRunAs(text);
  Wipe(text);

  // The thread may still act as an account taken earlier, which could lack the rights that the
  // logon and the change of ids need.
  const uint32_t reverted = platform::RevertThread();
  if (reverted != platform::kErrorSuccess) {
    Wipe(account.password);
    ThrowFailed("RevertToSelf", reverted, __LINE__);
  }
  std::string user = platform::Cp1252ToUtf8(PamUserName(account).view());
  std::string password = platform::Cp1252ToUtf8(account.password.view());
  Wipe(account.password);
  platform::LogonToken token;
  const uint32_t logon = platform::LogonUser(kRunAsPamService, user, password, token);
  // Wiped before the result is looked at, so a refused logon leaves no copy here either.
  Wipe(password);
  // This only adds the explanation to the log; the same code then raises the "LogonUser" report
  // below.
  if (logon == platform::kErrorPrivilegeNotHeld) {
    GLog::AppendError(GStr::Format("Unable to run as %s%s%s, because the current process user lacks the \"Act as "
                                   "part of the operating system\" right. ",
                                   account.domain.c_str(), account.domain.IsEmpty() ? "" : "\\",
                                   account.user.c_str()));
  }
  if (logon != platform::kErrorSuccess) ThrowFailed("LogonUser", logon, __LINE__);

  const RunAsCredentials credentials{token.uid, token.gid, token.groups};
  if (ApplicationHooks* application = Application()) application->SetRunAs(credentials);
  const uint32_t impersonated = platform::ImpersonateThread(credentials.uid, credentials.gid, credentials.groups);
  if (impersonated != platform::kErrorSuccess) ThrowFailed("ImpersonateLoggedOnUser", impersonated, __LINE__);
  return credentials;
}
