// The machine's host name and DNS domain, as Windows keeps them apart.
//
// The host name is the kernel's node name up to its first dot. The domain is
// the rest of a fully qualified node name, else the "domain" line of the
// resolver configuration, else empty. No name service is asked, so this never
// blocks on the network.
#pragma once

#include <string>

namespace platform {

struct HostName {
  std::string host;
  std::string domain;
};

HostName GetSystemHostName(const char* resolv_conf = "/etc/resolv.conf");

}  // namespace platform
