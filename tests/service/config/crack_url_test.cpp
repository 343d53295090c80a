/*
 * Checks how crack_url splits a URL into its parts and settles which credentials apply. The
 * authentication text goes in as the section's own and comes out as the one in force, replaced
 * only if the URL names a user. Failures return false, set the last error and leave both outputs
 * as they were. One table holds the URLs that split, another those that are refused.
 */
#include "service/config/crack_url.h"

#include <gtest/gtest.h>

#include "platform/base/last_error.h"

namespace {

// One URL with the section's credentials and the parts expected. The path ends at the first ? or
// #, and extra keeps the rest with that character, so /x?a=1#f gives /x and ?a=1#f.
struct CrackCase {
  const char* url;
  const char* authentication;  // the section's own "user:password"
  const char* scheme;
  const char* host;
  // The port written in the URL, else the scheme's default, such as 80 for http and 21 for ftp;
  // internal and udp have none and give 0.
  int port;
  const char* path;
  const char* extra;
  const char* user;
  const char* password;
  const char* authentication_after;
};

class CrackUrlTest : public ::testing::TestWithParam<CrackCase> {};

TEST_P(CrackUrlTest, SplitsIntoParts) {
  const CrackCase& c = GetParam();
  GUrlParts parts;
  GStr authentication = c.authentication;
  ASSERT_TRUE(crack_url(c.url, parts, authentication)) << c.url;
  EXPECT_EQ(parts.scheme, c.scheme);
  EXPECT_EQ(parts.host, c.host);
  EXPECT_EQ(parts.port, c.port);
  EXPECT_EQ(parts.path, c.path);
  EXPECT_EQ(parts.extra, c.extra);
  EXPECT_EQ(parts.user, c.user);
  EXPECT_EQ(parts.password, c.password);
  EXPECT_EQ(authentication, c.authentication_after);
}

INSTANTIATE_TEST_SUITE_P(
    Urls, CrackUrlTest,
    ::testing::Values(
        CrackCase{"http://example.org/in/post.php", "", "http", "example.org", 80, "/in/post.php", "", "", "", ""},
        CrackCase{"https://example.org:8443/x?a=1#f", "", "https", "example.org", 8443, "/x", "?a=1#f", "", "", ""},
        CrackCase{"http://example.org", "", "http", "example.org", 80, "", "", "", "", ""},
        CrackCase{"http://example.org?q", "", "http", "example.org", 80, "", "?q", "", "", ""},
        // ftp paths are relative to the login directory, unless the scheme is not written in lower case
        CrackCase{"ftp://u:p@ftp.example.org/incoming/", "", "ftp", "ftp.example.org", 21, "incoming/", "", "u", "p", "u:p"},
        CrackCase{"FTP://ftp.example.org/incoming/", "", "FTP", "ftp.example.org", 21, "/incoming/", "", "", "", ""},
        // the user of the URL wins over the section's authentication
        CrackCase{"http://ann:secret@h/p", "bob:pw", "http", "h", 80, "/p", "", "ann", "secret", "ann:secret"},
        CrackCase{"http://ann@h/p", "bob:pw", "http", "h", 80, "/p", "", "ann", "", "ann:"},
        // without one the section's text is split at its first colon
        CrackCase{"http://h/p", "bob:pw:x", "http", "h", 80, "/p", "", "bob", "pw:x", "bob:pw:x"},
        CrackCase{"http://h/p", "bob", "http", "h", 80, "/p", "", "bob", "", "bob"},
        CrackCase{"internal://App/echo.zml", "", "internal", "App", 0, "/echo.zml", "", "", "", ""},
        CrackCase{"udp://listener", "", "udp", "listener", 0, "", "", "", "", ""},
        CrackCase{"http://[::1]:8080/p", "", "http", "[::1]", 8080, "/p", "", "", "", ""},
        // nothing is decoded
        CrackCase{"http://h/a%20b?x=%26", "", "http", "h", 80, "/a%20b", "?x=%26", "", "", ""}));

// Two errors are told apart: text without a proper scheme and :// is an unrecognized scheme, while
// a good scheme followed by a missing host, a bad port or an unclosed bracket is an invalid URL.
// 99999 fails because a port ends at 65535.
TEST(CrackUrl, RejectsWhatIsNoUrl) {
  struct Bad {
    const char* url;
    uint32_t error;
  } cases[] = {
      {"NULL", kErrorInternetUnrecognizedScheme},
      {"", kErrorInternetUnrecognizedScheme},
      {"example.org/x", kErrorInternetUnrecognizedScheme},
      {"http:/example.org", kErrorInternetUnrecognizedScheme},
      {"1http://h/", kErrorInternetUnrecognizedScheme},
      {"http:///path", kErrorInternetInvalidUrl},
      {"http://h:99999/", kErrorInternetInvalidUrl},
      {"http://h:8x/", kErrorInternetInvalidUrl},
      {"http://h:/", kErrorInternetInvalidUrl},
      {"http://[::1/", kErrorInternetInvalidUrl},
  };
  for (const Bad& c : cases) {
    GUrlParts parts;
    // Preset values show whether a failing call wrote anything before it gave up.
    parts.host = "kept";
    GStr authentication = "a:b";
    // Cleared so that an error left by the case before cannot pass for this one's.
    platform::SetLastError(0);
    EXPECT_FALSE(crack_url(c.url, parts, authentication)) << c.url;
    EXPECT_EQ(platform::GetLastError(), c.error) << c.url;
    EXPECT_EQ(parts.host, "kept") << "a failed split leaves the parts alone";
    EXPECT_EQ(authentication, "a:b");
  }
}

}  // namespace
