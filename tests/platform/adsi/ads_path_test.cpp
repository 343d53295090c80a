// The LDAP provider's paths: what a path names, what is refused before any
// server is asked, and the paths an object writes.
#include <gtest/gtest.h>

#include "platform/adsi/ads_path.h"
#include "platform/adsi/adsi.h"

namespace {

using adsi::LdapPath;
using adsi::PathTarget;

// A refused path gives only its text and the failure.
struct PathCase {
  const char* text;  // after "LDAP://"
  // Where this is a failure, the loop below stops after comparing the code, so the remaining
  // fields count only in rows that expect S_OK.
  HRESULT expected;
  // Spelled as in the path, port included where one is given ("h:1"), and empty where the path
  // goes straight to an object.
  const char* server = "";
  int port = 389;
  PathTarget target = PathTarget::kEntry;
  // Holds a class name for kSchemaClass and a DN for the other targets; it is empty for a naming
  // context or the root DSE, which the path does not name by DN.
  const char* dn_or_class = "";
};

TEST(LdapPathText, NamesServerAndObjectOrIsRefused) {
  const PathCase cases[] = {
      {"127.0.0.1:10389/cn=alice,dc=example,dc=org", S_OK, "127.0.0.1:10389", 10389, PathTarget::kEntry,
       "cn=alice,dc=example,dc=org"},
      {"dc=example,dc=org", S_OK, "", 389, PathTarget::kEntry, "dc=example,dc=org"},
      {"ldap.example.org", S_OK, "ldap.example.org", 389, PathTarget::kNamingContext, ""},
      {"ldap.example.org/rootDSE", S_OK, "ldap.example.org", 389, PathTarget::kRootDse, ""},
      {"RootDSE", S_OK, "", 389, PathTarget::kRootDse, ""},
      {"schema/inetOrgPerson", S_OK, "", 389, PathTarget::kSchemaClass, "inetOrgPerson"},
      {"[::1]:636/schema/person", S_OK, "[::1]:636", 636, PathTarget::kSchemaClass, "person"},
      {"h/cn=a\\/b,dc=x", S_OK, "h", 389, PathTarget::kEntry, "cn=a/b,dc=x"},
      {"h/cn=a\\,b,dc=x", S_OK, "h", 389, PathTarget::kEntry, "cn=a\\,b,dc=x"},
      {"", E_ADS_BAD_PATHNAME},
      {"h:0/dc=x", E_ADS_BAD_PATHNAME},
      {"h:65536/dc=x", E_ADS_BAD_PATHNAME},
      {"h:/dc=x", E_ADS_BAD_PATHNAME},
      {"h:1x/dc=x", E_ADS_BAD_PATHNAME},
      // A second server or search parameters never reach libldap's URI.
      {"a b/dc=x", E_ADS_BAD_PATHNAME},
      {"h?base/dc=x", E_ADS_BAD_PATHNAME},
      {"[::1/dc=x", E_ADS_BAD_PATHNAME},
      {"[]:389/dc=x", E_ADS_BAD_PATHNAME},
      {"h/no dn", E_ADS_BAD_PATHNAME},
      {"h/dc=x/dc=y", E_ADS_BAD_PATHNAME},
      {"h/cn=\\zz,dc=x", E_ADS_BAD_PATHNAME},
      {"h/schema/", E_ADS_BAD_PATHNAME},
      {"h/schema/1class", E_ADS_BAD_PATHNAME},
      {"h/schema/in)(x", E_ADS_BAD_PATHNAME},
  };
  for (const PathCase& c : cases) {
    SCOPED_TRACE(c.text);
    LdapPath path;
    // An assertion rather than an expectation: after a wrong result the fields of the path would
    // mean nothing, so the whole test ends here.
    ASSERT_EQ(adsi::ParseLdapPath(c.text, path), c.expected);
    if (FAILED(c.expected)) continue;
    EXPECT_EQ(path.server, c.server);
    EXPECT_EQ(path.port, c.port);
    EXPECT_EQ(path.target, c.target);
    // For "h/cn=a\/b,dc=x" this compares the DN with "cn=a/b,dc=x": the backslash before a slash
    // belongs to the path and is dropped, while the one in "cn=a\,b" belongs to the DN and stays.
    EXPECT_EQ(c.target == PathTarget::kSchemaClass ? path.class_name : path.dn, c.dn_or_class);
  }
}

TEST(LdapPathText, WritesTheObjectsPaths) {
  LdapPath with_server;
  ASSERT_EQ(adsi::ParseLdapPath("h:1/dc=x", with_server), S_OK);
  LdapPath without;
  ASSERT_EQ(adsi::ParseLdapPath("dc=x", without), S_OK);
  EXPECT_EQ(adsi::ServerUri(with_server), "ldap://h:1");
  EXPECT_EQ(adsi::ServerUri(without), "");
  // The DN comes from the argument, not from the parsed "dc=x", and its slash is escaped again, so
  // the written path can be parsed back.
  EXPECT_EQ(adsi::EntryPath(with_server, "cn=a/b,dc=x"), "LDAP://h:1/cn=a\\/b,dc=x");
  EXPECT_EQ(adsi::ParentPath(with_server, "cn=a/b,ou=p,dc=x"), "LDAP://h:1/ou=p,dc=x");
  EXPECT_EQ(adsi::ParentPath(with_server, "dc=x"), "LDAP://h:1");
  // With neither a server nor a parent component left, the provider's bare name remains, without
  // slashes.
  EXPECT_EQ(adsi::ParentPath(without, "dc=x"), "LDAP:");
  EXPECT_EQ(adsi::ParentPath(without, "cn=x,dc=y"), "LDAP://dc=y");
  EXPECT_EQ(adsi::SchemaClassPath(with_server, "person"), "LDAP://h:1/schema/person");
  EXPECT_EQ(adsi::FirstComponent("cn=alice,ou=p,dc=x"), "cn=alice");
  EXPECT_EQ(adsi::FirstComponent(""), "");
}

}  // namespace
