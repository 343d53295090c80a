// Logging on an account with its password (Windows' LogonUser): PAM.
//
// The PAM service is the program's (/etc/pam.d/<service>; PAM falls back to
// its "other" service when that file is missing). Both the authentication and
// the account stacks must pass; no session is opened. An empty password is
// refused as Windows refuses blank passwords to all but console logons
// (PAM_DISALLOW_NULL_AUTHTOK). The conversation answers a
// hidden prompt with the password and a visible one with the user name,
// passes messages by, and never lets a C++ exception into PAM; what it hands
// to PAM PAM wipes, and what it allocated itself it wipes before freeing.
// The account's ids come from the name PAM settled on (a module may map the
// name it was given), through the system's account database.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// What a logon yields: the account's user id, primary group and groups.
struct LogonToken {
  uid_t uid = 0;
  gid_t gid = 0;
  std::vector<gid_t> groups;
};

// Logs `user` on with `password` (both UTF-8) through the PAM `service`.
// Returns 0 with the token, or a
// Win32 code:
//   1314 the process may not take other ids (then PAM is not asked at all);
//   1326 wrong user name or password;
//   1327 the account may not log on now (PAM refused it);
//   1330 the password has expired; 1907 it must be changed first;
//   1793 the account has expired;
//   1311 the authentication service cannot be reached;
//   1332 PAM accepted a name the account database does not know;
//   8    out of memory; 1359 any other failure of PAM or its configuration.
uint32_t LogonUser(const std::string& service, const std::string& user, const std::string& password,
                   LogonToken& token);

// The directory that holds the PAM service files; empty (the default) for
// the system's own. Tests set a private one; set it before logging on.
void SetPamConfigDirectory(const std::string& directory);

}  // namespace platform
