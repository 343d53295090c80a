// The paths of the LDAP provider (adsi.h gives their forms): reading one
// into its parts, and writing the paths an object names (its own, its
// parent's, its class's).
#pragma once

#include <string>
#include <string_view>

#include "platform/com/com_types.h"

namespace adsi {

enum class PathTarget {
  kEntry,           // the entry of `dn`
  kRootDse,         // the server's root entry
  kNamingContext,   // the server's default naming context
  kSchemaClass,     // the object class `class_name`
};

struct LdapPath {
  std::string server;  // "host[:port]" as written; empty for libldap's default
  std::string host;    // "127.0.0.1", "ldap.example.org", "[::1]"
  int port = 389;
  PathTarget target = PathTarget::kEntry;
  std::string dn;          // UTF-8, as written (without the "\/" escapes)
  std::string class_name;  // for kSchemaClass
};

// Reads the text after "LDAP://". E_ADS_BAD_PATHNAME for a server name that
// is no host name, address or port, for a DN that does not parse as LDAPv3
// and for a class name that is no schema name (a letter, then letters,
// digits and "-").
HRESULT ParseLdapPath(std::string_view text, LdapPath& path);

// "ldap://host:port" for libldap; empty for the default server.
std::string ServerUri(const LdapPath& path);
// "LDAP://server/" (or "LDAP://" without server) followed by the DN, its
// "/" written "\/".
std::string EntryPath(const LdapPath& path, std::string_view dn);
// The path of the DN without its first component; "LDAP://server" (or
// "LDAP:") for a DN of one component.
std::string ParentPath(const LdapPath& path, std::string_view dn);
std::string SchemaClassPath(const LdapPath& path, std::string_view class_name);
std::string SchemaPath(const LdapPath& path);
// The first component of a DN ("cn=alice"); "" for the empty DN.
std::string FirstComponent(std::string_view dn);

}  // namespace adsi
