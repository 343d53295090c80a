/*
 * Turns the text of an LDAP path into an LdapPath and writes paths back from one. ParseLdapPath
 * cuts the text at its first unescaped "/" and decides whether the part before it is a server;
 * ReadServer checks such a part, and ReadObject finds the target in what remains. The path writers
 * keep the server text as given, while ServerUri uses the host and port read from it. DNs are
 * taken apart by libldap, and each function frees what it got from there.
 */
#include "platform/adsi/ads_path.h"

#include <ldap.h>
#include <strings.h>

#include <cctype>
#include <cstring>

#include "platform/adsi/adsi.h"

namespace adsi {
namespace {

constexpr char kPrefix[] = "LDAP://";

bool IsSchemaName(std::string_view name) {
  if (name.empty() || !std::isalpha(static_cast<unsigned char>(name[0]))) return false;
  for (char c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-') return false;
  }
  return true;
}

// Ignores case. The lengths are compared first because the view need not end in a null, and
// because "root" must not pass for "rootDSE".
bool Is(std::string_view text, const char* word) {
  return text.size() == std::strlen(word) && strncasecmp(text.data(), word, text.size()) == 0;
}

// A host name, an IPv4 address or a bracketed IPv6 address, then ":port".
// Nothing else reaches libldap's URI, which would read spaces as a list of
// servers and "?" as search parameters.
bool ReadPort(std::string_view text, int& port) {
  // At most five digits keep the number within int (99999 at most); the range check below then
  // drops 0 and anything above 65535. The empty text after "host:" is no port.
  if (text.empty() || text.size() > 5) return false;
  int number = 0;
  for (char c : text) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    number = number * 10 + (c - '0');
  }
  if (number < 1 || number > 65535) return false;
  port = number;
  return true;
}

bool AllOf(std::string_view text, bool (*allowed)(char)) {
  for (char c : text) {
    if (!allowed(c)) return false;
  }
  // Empty text fails, which is how "[]" and ":389" are refused as servers.
  return !text.empty();
}

bool HostCharacter(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '_'; }
bool Ipv6Character(char c) { return std::isxdigit(static_cast<unsigned char>(c)) || c == ':' || c == '.'; }

// A host name, an IPv4 address or a bracketed IPv6 address, then ":port".
// Nothing else reaches libldap's URI, which would read spaces as a list of
// servers and "?" as search parameters.
bool ReadServer(std::string_view server, LdapPath& path) {
  std::string_view host = server;
  std::string_view rest;
  if (!server.empty() && server[0] == '[') {
    // The port is looked for after the bracket, as the colons inside belong to the address:
    // "[::1]:636" gives the host "[::1]" and the rest ":636".
    const size_t close = server.find(']');
    if (close == std::string_view::npos || !AllOf(server.substr(1, close - 1), Ipv6Character)) return false;
    host = server.substr(0, close + 1);
    rest = server.substr(close + 1);
  } else {
    const size_t colon = server.find(':');
    host = server.substr(0, colon);
    if (colon != std::string_view::npos) rest = server.substr(colon);
    if (!AllOf(host, HostCharacter)) return false;
  }
  // Without a rest, path.port keeps its default of 389.
  if (!rest.empty() && (rest[0] != ':' || !ReadPort(rest.substr(1), path.port))) return false;
  path.server = std::string(server);
  path.host = std::string(host);
  return true;
}

// "\/" stands for "/" in a path's DN; every other escape belongs to the DN.
std::string Unescape(std::string_view text) {
  std::string dn;
  for (size_t i = 0; i < text.size(); ++i) {
    // Only the backslash is dropped; the next round copies the "/". "cn=a\/b" becomes "cn=a/b",
    // while "\," stays whole for the DN parser.
    if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '/') continue;
    dn.push_back(text[i]);
  }
  return dn;
}

bool ParsesAsDn(const std::string& dn) {
  LDAPDN parsed = nullptr;
  const int code = ldap_str2dn(dn.c_str(), &parsed, LDAP_DN_FORMAT_LDAPV3);
  if (parsed) ldap_dnfree(parsed);
  return code == LDAP_SUCCESS && !dn.empty();
}

// The position of the first "/" that is not escaped.
size_t FirstSlash(std::string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\') {
      // Skips the escaped character whatever it is: after two backslashes a "/" is a separator, as
      // the pair is an escape of its own.
      ++i;
    } else if (text[i] == '/') {
      return i;
    }
  }
  return std::string_view::npos;
}

HRESULT ReadObject(std::string_view text, LdapPath& path) {
  if (Is(text, "rootDSE")) {
    path.target = PathTarget::kRootDse;
    return S_OK;
  }
  // A bare "schema/" is too short for this branch and is refused below for its slash.
  if (text.size() > 7 && Is(text.substr(0, 7), "schema/")) {
    path.target = PathTarget::kSchemaClass;
    path.class_name = std::string(text.substr(7));
    return IsSchemaName(path.class_name) ? S_OK : E_ADS_BAD_PATHNAME;
  }
  // Must come before Unescape, after which a plain slash and an escaped one look the same.
  if (FirstSlash(text) != std::string_view::npos) return E_ADS_BAD_PATHNAME;
  path.target = PathTarget::kEntry;
  path.dn = Unescape(text);
  return ParsesAsDn(path.dn) ? S_OK : E_ADS_BAD_PATHNAME;
}

std::string Prefix(const LdapPath& path) { return path.server.empty() ? kPrefix : kPrefix + path.server + "/"; }

}  // namespace

HRESULT ParseLdapPath(std::string_view text, LdapPath& path) {
  // Drops whatever an earlier parse left. After a failure the fields may be partly filled.
  path = LdapPath();
  if (text.empty()) return E_ADS_BAD_PATHNAME;
  const size_t slash = FirstSlash(text);
  const std::string_view head = text.substr(0, slash);
  // The first part names a server unless it is a DN or one of the objects
  // a server has.
  const bool server_named = head.find('=') == std::string_view::npos && !Is(head, "rootDSE") && !Is(head, "schema");
  // The whole text is passed on, since ReadObject looks for the "schema/" that would be cut off
  // with the head.
  if (!server_named) return ReadObject(text, path);
  if (!ReadServer(head, path)) return E_ADS_BAD_PATHNAME;
  if (slash == std::string_view::npos) {
    path.target = PathTarget::kNamingContext;
    return S_OK;
  }
  return ReadObject(text.substr(slash + 1), path);
}

std::string ServerUri(const LdapPath& path) {
  if (path.server.empty()) return {};
  return "ldap://" + path.host + ":" + std::to_string(path.port);
}

std::string EntryPath(const LdapPath& path, std::string_view dn) {
  std::string text = Prefix(path);
  for (char c : dn) {
    // Puts back the backslash that Unescape takes off, so that the slash is not read as a
    // separator.
    if (c == '/') text.push_back('\\');
    text.push_back(c);
  }
  return text;
}

std::string ParentPath(const LdapPath& path, std::string_view dn) {
  LDAPDN parsed = nullptr;
  std::string parent;
  if (ldap_str2dn(std::string(dn).c_str(), &parsed, LDAP_DN_FORMAT_LDAPV3) == LDAP_SUCCESS && parsed && parsed[0]) {
    char* rest = nullptr;
    // An LDAPDN is an array of components ended by a null, so parsed + 1 is the DN without its
    // first one: "cn=alice,ou=people" leaves "ou=people".
    if (parsed[1] && ldap_dn2str(parsed + 1, &rest, LDAP_DN_FORMAT_LDAPV3) == LDAP_SUCCESS && rest) {
      parent = rest;
      ldap_memfree(rest);
    }
  }
  if (parsed) ldap_dnfree(parsed);
  // Also the answer for a DN that is empty or does not parse.
  if (parent.empty()) return path.server.empty() ? "LDAP:" : kPrefix + path.server;
  return EntryPath(path, parent);
}

std::string SchemaClassPath(const LdapPath& path, std::string_view class_name) {
  return SchemaPath(path) + "/" + std::string(class_name);
}

std::string SchemaPath(const LdapPath& path) { return Prefix(path) + "schema"; }

std::string FirstComponent(std::string_view dn) {
  LDAPDN parsed = nullptr;
  std::string first;
  if (ldap_str2dn(std::string(dn).c_str(), &parsed, LDAP_DN_FORMAT_LDAPV3) == LDAP_SUCCESS && parsed && parsed[0]) {
    char* text = nullptr;
    // Having libldap split the DN, not a search for the first comma, keeps "cn=a\,b" together in
    // "cn=a\,b,ou=x".
    if (ldap_rdn2str(parsed[0], &text, LDAP_DN_FORMAT_LDAPV3) == LDAP_SUCCESS && text) {
      first = text;
      ldap_memfree(text);
    }
  }
  if (parsed) ldap_dnfree(parsed);
  return first;
}

}  // namespace adsi
