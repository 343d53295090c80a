// One bound connection to an LDAP server, over libldap: reading an entry,
// changing it, and reading the schema's object classes. Made for one
// operation and closed with it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/adsi/ads_path.h"

typedef struct ldap LDAP;

namespace adsi {

// Texts are UTF-8; an empty user binds anonymously.
struct Credentials {
  std::string user;
  std::string password;
};

struct DirectoryAttribute {
  std::string name;  // as the server spells it
  std::vector<std::string> values;
};
using DirectoryAttributes = std::vector<DirectoryAttribute>;

enum class ChangeKind { kAdd, kDelete, kReplace };
struct DirectoryChange {
  ChangeKind kind;
  std::string name;
  std::vector<std::string> values;  // none with kDelete removes the attribute
};

class LdapConnection {
 public:
  // Connects to the path's server (at most 30 seconds) and binds.
  static HRESULT Open(const LdapPath& path, const Credentials& credentials, std::unique_ptr<LdapConnection>& out);
  ~LdapConnection();
  LdapConnection(const LdapConnection&) = delete;
  LdapConnection& operator=(const LdapConnection&) = delete;

  // The user and operational attributes of the entry `dn` ("" the root
  // entry), by a search of that one entry.
  HRESULT ReadEntry(const std::string& dn, DirectoryAttributes& attributes);
  // The first naming context the root entry names (its
  // "defaultNamingContext", else the first of "namingContexts").
  HRESULT DefaultNamingContext(std::string& dn);
  // Applies the changes to `dn` in one modification.
  HRESULT Modify(const std::string& dn, const std::vector<DirectoryChange>& changes);
  // The object-class definitions of the subschema entry the root entry names.
  HRESULT ObjectClassDefinitions(std::vector<std::string>& definitions);

 private:
  explicit LdapConnection(LDAP* ldap) : ldap_(ldap) {}
  LDAP* ldap_;
};

// The values of `name` (without regard to case) in `attributes`; null when
// there is none.
const DirectoryAttribute* FindAttribute(const DirectoryAttributes& attributes, std::string_view name);

}  // namespace adsi
