// Splitting a section's destination URL into the parts the senders need.
//
// The form is scheme "://" [user [":" password] "@"] host [":" port] [path]
// [extra], where the path begins with "/" and the extra part (query and
// fragment) with "?" or "#". Nothing is percent-decoded: the parts are taken
// as written. The scheme may be any name ("internal", "udp" and "null" are the
// service's own); the port defaults to 21 for ftp, 80 for http, 443 for https
// and 0 for any other scheme.
#pragma once

#include <cstdint>

#include "engine/foundation/text/gstr.h"

// Failures of crack_url, in the numbers the system's error texts use.
enum : uint32_t {
  kErrorInternetInvalidUrl = 12005,         // malformed URL: no host, bad port
  kErrorInternetUnrecognizedScheme = 12006,  // no "scheme://" at the start
};

struct GUrlParts {
  GStr scheme;  // as written
  GStr host;
  int port = 0;
  GStr path;   // without its first "/" when the scheme is written exactly "ftp"
  GStr extra;  // the query and fragment, from "?" or "#"; empty when absent
  GStr user;
  GStr password;
};

// Splits `url` into `parts`. When the URL holds a user, `authentication`
// becomes "user:password"; otherwise `authentication` (the section's own
// "user:password" text) is split at its first ":" into user and password (the
// whole text is the user when it holds no colon). Returns false, with the
// thread's last error set to one of the codes above, when the URL is not of
// the form shown.
bool crack_url(const GStr& url, GUrlParts& parts, GStr& authentication);
