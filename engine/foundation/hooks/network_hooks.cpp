/*
 * Passes name look-ups to the C library through one replaceable object. The pointer to it is never
 * null, so callers use Network() without a check.
 */
#include "engine/foundation/hooks/network_hooks.h"

namespace {

class SystemNetwork final : public NetworkHooks {
 public:
  int GetAddrInfo(const char* node, const addrinfo* hints, addrinfo** result) override {
    return getaddrinfo(node, nullptr, hints, result);
  }
  void FreeAddrInfo(addrinfo* result) override { freeaddrinfo(result); }
  int GetNameInfo(const sockaddr* address, socklen_t length, char* host, size_t host_length,
                  int flags) override {
    return getnameinfo(address, length, host, static_cast<socklen_t>(host_length), nullptr, 0, flags);
  }
  void WakeBackground() override {}
  uint64_t BackgroundRunTimeMs() override { return 0; }
};

SystemNetwork system_network;
NetworkHooks* installed = &system_network;

}  // namespace

NetworkHooks& Network() { return *installed; }

// The pointer is neither atomic nor locked, so it has to be set before other threads call
// Network().
void InstallNetworkHooks(NetworkHooks* hooks) { installed = hooks ? hooks : &system_network; }
