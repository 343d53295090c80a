#include "service/log/url_mask.h"

namespace {

// Where the user information may begin: after "://", or at the start.
int AuthorityStart(const GStr& url) {
  const int scheme_end = url.Find("://");
  return scheme_end < 0 ? 0 : scheme_end + 3;
}

// `url` with the text between the first ":" from `start` and the "@" at `at`
// replaced by "***"; unchanged when there is no such "@" or no ":" before it.
GStr HidePassword(const GStr& url, int start, int at) {
  if (at < 0) return url;
  const int colon = url.Find(':', start);
  if (colon < 0 || colon > at) return url;
  return url.Left(colon + 1) + "***" + url.Mid(at);
}

}  // namespace

GStr MaskUrlPassword(const GStr& url) {
  const int authority = AuthorityStart(url);
  int authority_end = authority;
  while (authority_end < url.GetLength() && url[authority_end] != '/' && url[authority_end] != '?' &&
         url[authority_end] != '#') {
    ++authority_end;
  }
  // The user information ends at the last "@" of the authority; a password may hold "@" itself.
  const int at = url.Mid(authority, authority_end - authority).ReverseFind('@');
  return HidePassword(url, authority, at < 0 ? -1 : authority + at);
}

GStr MaskMalformedUrlPassword(const GStr& url) {
  return HidePassword(url, AuthorityStart(url), url.ReverseFind('@'));
}
