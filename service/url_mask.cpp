#include "service/url_mask.h"

GStr MaskUrlPassword(const GStr& url) {
  int scheme_end = url.Find("://");
  int authority = scheme_end < 0 ? 0 : scheme_end + 3;
  int authority_end = authority;
  while (authority_end < url.GetLength() && url[authority_end] != '/' && url[authority_end] != '?' &&
         url[authority_end] != '#') {
    ++authority_end;
  }
  // The user information ends at the last "@" of the authority; a password may hold "@" itself.
  int at = url.Mid(authority, authority_end - authority).ReverseFind('@');
  if (at < 0) return url;
  int colon = url.Find(':', authority);
  if (colon < 0 || colon > authority + at) return url;
  return url.Left(colon + 1) + "***" + url.Mid(authority + at);
}
