/*
 * Splits a URL from left to right: scheme, authority, path, then query and fragment. crack_url
 * drives the helpers, and each step takes up where the one before stopped, so FindAuthority needs
 * the length SchemeLength found and the path starts where the authority ends. The parts gather in
 * a local result; parts and authentication are written only after the last check that can fail, so
 * a failed call leaves both as they were.
 */
#include "service/config/crack_url.h"

#include <cctype>

#include "platform/base/last_error.h"

namespace {

// Length of the scheme at the start of `url` when "://" follows it, else -1.
int SchemeLength(const GStr& url) {
  int n = 0;
  const int length = url.GetLength();
  while (n < length) {
    const unsigned char ch = static_cast<unsigned char>(url[n]);
    const bool allowed = std::isalpha(ch) || (n > 0 && (std::isdigit(ch) || ch == '+' || ch == '-' || ch == '.'));
    if (!allowed) break;
    ++n;
  }
  if (n == 0 || url.Mid(n, 3) != "://") return -1;
  return n;
}

int DefaultPort(const GStr& scheme) {
  if (scheme.CompareNoCase("ftp") == 0) return 21;
  if (scheme.CompareNoCase("http") == 0) return 80;
  if (scheme.CompareNoCase("https") == 0) return 443;
  return 0;
}

// Where the authority (user, password, host and port) lies: from after "://"
// to the first "/", "?" or "#", or to the end.
struct AuthoritySpan {
  int start;
  int end;
};
AuthoritySpan FindAuthority(const GStr& url, int scheme_length) {
  const int start = scheme_length + 3;
  const int end = StrFindOneOf(url, "/?#", start);
  return {start, end < 0 ? url.GetLength() : end};
}

bool Fail(uint32_t code) {
  platform::SetLastError(code);
  return false;
}

// Splits "host[:port]" (an IPv6 literal in brackets keeps its colons).
bool SplitHostPort(const GStr& hostport, GStr& host, int& port) {
  int colon = -1;
  if (hostport.GetLength() > 0 && hostport[0] == '[') {
    const int close = hostport.Find(']');
    if (close < 0) return false;
    if (close + 1 < hostport.GetLength()) {
      if (hostport[close + 1] != ':') return false;
      colon = close + 1;
    }
  } else {
    // Without brackets the first colon ends the host, so "fe80::1" leaves ":1" as the port and
    // fails, while "[fe80::1]:21" gives the host "[fe80::1]", brackets kept, and port 21.
    colon = hostport.Find(':');
  }
  host = colon < 0 ? hostport : hostport.Left(colon);
  if (host.IsEmpty()) return false;
  // Without a colon, port keeps the scheme's default that the caller put there.
  if (colon < 0) return true;
  const GStr digits = hostport.Mid(colon + 1);
  // Five digits at most keep value at 99999 or less, so it cannot overflow before the range check;
  // "host:" with nothing after the colon fails.
  if (digits.IsEmpty() || digits.GetLength() > 5) return false;
  int value = 0;
  for (int i = 0; i < digits.GetLength(); ++i) {
    if (!std::isdigit(static_cast<unsigned char>(digits[i]))) return false;
    value = value * 10 + (digits[i] - '0');
  }
  if (value > 65535) return false;
  port = value;
  return true;
}

}  // namespace

bool crack_url(const GStr& url, GUrlParts& parts, GStr& authentication) {
  const int scheme_length = SchemeLength(url);
  if (scheme_length < 0) return Fail(kErrorInternetUnrecognizedScheme);
  GUrlParts result;
  result.scheme = url.Left(scheme_length);
  result.port = DefaultPort(result.scheme);

  const auto [authority_start, authority_end] = FindAuthority(url, scheme_length);
  GStr authority = url.Mid(authority_start, authority_end - authority_start);

  bool has_user = false;
  // The last "@" ends the user information, so a password may hold one: "bob:p@ss@host" gives user
  // "bob", password "p@ss" and host "host".
  const int at = authority.ReverseFind('@');
  if (at >= 0) {
    const GStr userinfo = authority.Left(at);
    authority = authority.Mid(at + 1);
    const int colon = userinfo.Find(':');
    result.user = colon < 0 ? userinfo : userinfo.Left(colon);
    if (colon >= 0) result.password = userinfo.Mid(colon + 1);
    // An empty user, as in ":pw@host", counts as none, and its password gives way to the section's
    // own authentication below.
    has_user = !result.user.IsEmpty();
  }
  if (!SplitHostPort(authority, result.host, result.port)) return Fail(kErrorInternetInvalidUrl);

  const int extra_start = StrFindOneOf(url, "?#", authority_end);
  if (extra_start < 0) {
    result.path = url.Mid(authority_end);
  } else {
    result.path = url.Mid(authority_end, extra_start - authority_end);
    result.extra = url.Mid(extra_start);
  }
  // An ftp path names the file relative to the login directory.
  if (result.scheme == "ftp" && !result.path.IsEmpty()) result.path = result.path.Mid(1);

  if (has_user) {
    authentication = result.user + ":" + result.password;
  } else {
    result.password.Empty();
    const int colon = authentication.Find(':');
    result.user = colon < 0 ? authentication : authentication.Left(colon);
    if (colon >= 0) result.password = authentication.Mid(colon + 1);
  }
  parts = result;
  return true;
}
