/*
 * Takes over as the hooks for its lifetime, forwarding to those Network() returned at construction
 * and putting them back on destruction.
 */
#include "engine/cli/cli_lookups.h"

CliLookups::CliLookups() : system_(Network()) {
  InstallNetworkHooks(this);
  InstallDNSCache(&cache_);
}

CliLookups::~CliLookups() {
  InstallDNSCache(nullptr);
  InstallNetworkHooks(&system_);
}

int CliLookups::GetAddrInfo(const char* node, const addrinfo* hints, addrinfo** result) {
  // Counted before the call, so a failed look-up counts too.
  ++count_;
  return system_.GetAddrInfo(node, hints, result);
}

int CliLookups::GetNameInfo(const sockaddr* address, socklen_t length, char* host, size_t host_length, int flags) {
  ++count_;
  return system_.GetNameInfo(address, length, host, host_length, flags);
}
