// The "run as" setting: logging the account on and acting as it.
#pragma once

#include "engine/foundation/hooks/application_hooks.h"
#include "engine/foundation/text/gstr.h"

// The parts of "[domain\]user[:password]": the account is what comes before
// the first ':', the password the rest (none without ':'); in the account the
// domain is what comes before the first '\', the user the rest.
struct RunAsAccount {
  GStr domain;
  GStr user;
  GStr password;
  bool has_password = false;
};
RunAsAccount ParseRunAs(const GStr& text);

// The name PAM is asked for: "domain\user" as written, or the user alone when
// the domain is empty, "." or this host's name (any case).
GStr PamUserName(const RunAsAccount& account);

// The PAM service that checks "run as" accounts (/etc/pam.d/strovane).
inline constexpr char kRunAsPamService[] = "strovane";

// Logs on the account of a "run as" text (scrambled or not) and makes the
// calling thread act as it: first the thread returns to the process's own
// account, then PAM (kRunAsPamService) is asked, then the application (when there is one) keeps
// the account, then the thread takes it. Returns the account's ids. Raises
// the Win32 failure report (W017 at "settings") for "LogonUser" with the
// logon's code, after writing "Unable to run as ..." to the error log when the
// process may not take other ids (1314), or for "ImpersonateLoggedOnUser".
// The password is wiped from memory once PAM has had it.
RunAsCredentials LogOnRunAs(const GStr& run_as);
