/*
 * Splits the kernel's node name at its first dot, and turns to the resolver configuration only
 * when there is no dot.
 */
#include "platform/host_name.h"

#include <sys/utsname.h>

#include <fstream>
#include <sstream>

namespace platform {
namespace {

std::string ResolverDomain(const char* resolv_conf) {
  std::ifstream in(resolv_conf);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string keyword, domain;
    // The first "domain" line with a value wins.
    if (words >> keyword >> domain && keyword == "domain") return domain;
  }
  return std::string();
}

}  // namespace

HostName GetSystemHostName(const char* resolv_conf) {
  struct utsname names;
  HostName result;
  if (uname(&names) == 0) result.host = names.nodename;
  const size_t dot = result.host.find('.');
  if (dot != std::string::npos) {
    // The domain is copied before resize cuts it off: "box.example.org" gives "example.org", then
    // "box".
    result.domain = result.host.substr(dot + 1);
    result.host.resize(dot);
  } else if (resolv_conf != nullptr) {
    result.domain = ResolverDomain(resolv_conf);
  }
  return result;
}

}  // namespace platform
