#include "service/log/url_mask.h"

#include <gtest/gtest.h>

namespace {

TEST(UrlMaskTest, PasswordsNeverReachTheLog) {
  struct Case {
    const char* url;
    const char* logged;
  } cases[] = {
      {"ftp://user:secret@host/in/", "ftp://user:***@host/in/"},
      {"https://u:p%40ss@host:8443/x?a=b@c", "https://u:***@host:8443/x?a=b@c"},
      {"ftp://u:p@ss@host/in", "ftp://u:***@host/in"},  // "@" within the password
      {"http://user@host/x", "http://user@host/x"},      // no password
      {"http://host:8080/x@y:z", "http://host:8080/x@y:z"},
      {"http://host/path?u=a:b@c", "http://host/path?u=a:b@c"},
      {"user:secret@proxy:3128", "user:***@proxy:3128"},
      {"null", "null"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(MaskUrlPassword(c.url), c.logged) << c.url;
}

TEST(UrlMaskTest, AMalformedUrlHidesAllThatMayBeItsPassword) {
  struct Case {
    const char* url;
    const char* logged;
  } cases[] = {
      {"ftp://user:pa/ss@host/in/", "ftp://user:***@host/in/"},  // "/" within the password
      {"http://u:p?w@h/x", "http://u:***@h/x"},
      {"ftp:/user:secret@host/in", "ftp:***@host/in"},  // no "://"
      {"ftp://user:secret@host:99999/", "ftp://user:***@host:99999/"},
      {"ftp://user@host:bad/", "ftp://user@host:bad/"},  // no password before the "@"
      {"gopher://host:x/", "gopher://host:x/"},
  };
  for (const Case& c : cases) EXPECT_EQ(MaskMalformedUrlPassword(c.url), c.logged) << c.url;
}

}  // namespace
