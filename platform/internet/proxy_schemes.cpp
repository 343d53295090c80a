/*
 * Turns the text of Proxy-Authenticate headers into a set of scheme bits and picks one scheme from
 * it. OfferedProxySchemes cuts each header at its unquoted commas and has SchemeOfItem read the
 * pieces; ChooseProxyScheme then takes the first row of kSchemesInOrder that both sets hold. The
 * table serves name lookup and preference alike, so moving a row changes which scheme wins.
 */
#include "platform/internet/proxy_schemes.h"

#include <curl/curl.h>
#include <strings.h>

namespace platform {
namespace {

constexpr struct {
  const char* name;
  ProxyScheme scheme;
} kSchemesInOrder[] = {
    {"Negotiate", kProxySchemeNegotiate},
    {"NTLM", kProxySchemeNtlm},
    {"Digest", kProxySchemeDigest},
    {"Basic", kProxySchemeBasic},
};

bool IsBlank(char ch) { return ch == ' ' || ch == '\t'; }

// The scheme named at the start of one comma-separated item of a challenge
// list, or none when the item is a parameter ("realm=...") or unknown.
unsigned SchemeOfItem(const std::string& item) {
  size_t start = 0;
  while (start < item.size() && IsBlank(item[start])) ++start;
  size_t end = start;
  while (end < item.size() && !IsBlank(item[end]) && item[end] != '=') ++end;
  // A name that runs straight into '=' is a parameter: in "Digest realm=x, nonce=y" the second
  // item stops at '=' and yields none, while the first stops at the blank after Digest.
  if (end == start || (end < item.size() && item[end] == '=')) return kProxySchemeNone;
  const std::string name = item.substr(start, end - start);
  for (const auto& known : kSchemesInOrder) {
    if (strcasecmp(name.c_str(), known.name) == 0) return known.scheme;
  }
  return kProxySchemeNone;
}

}  // namespace

unsigned OfferedProxySchemes(const std::vector<std::string>& challenges) {
  unsigned offered = kProxySchemeNone;
  for (const std::string& value : challenges) {
    // Items end at commas outside quoted strings (a realm may hold commas).
    std::string item;
    bool quoted = false;
    for (size_t i = 0; i <= value.size(); ++i) {
      // One step past the end counts as a comma, so the last item is read like the others.
      const char ch = i < value.size() ? value[i] : ',';
      if (ch == '"' && (i == 0 || value[i - 1] != '\\')) quoted = !quoted;
      if (ch == ',' && !quoted) {
        offered |= SchemeOfItem(item);
        item.clear();
      } else {
        item += ch;
      }
    }
  }
  return offered;
}

ProxyScheme ChooseProxyScheme(unsigned offered, unsigned supported) {
  for (const auto& known : kSchemesInOrder) {
    // With Digest and Basic offered (12) and NTLM, Digest and Basic supported (14), the first row
    // to match is Digest (4).
    if ((offered & supported & known.scheme) != 0) return known.scheme;
  }
  return kProxySchemeNone;
}

unsigned SupportedProxySchemes() {
  const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
  unsigned supported = kProxySchemeDigest | kProxySchemeBasic;
  if ((info->features & CURL_VERSION_NTLM) != 0) supported |= kProxySchemeNtlm;
  if ((info->features & CURL_VERSION_SPNEGO) != 0 && (info->features & CURL_VERSION_GSSAPI) != 0) {
    supported |= kProxySchemeNegotiate;
  }
  return supported;
}

}  // namespace platform
