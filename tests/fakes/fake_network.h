// Name look-ups (seam S8) from a table, and a background thread that only
// counts its wake-ups. Names resolve to IPv4 addresses; addresses map back
// to names. Anything not in the tables fails as an unknown name.
#pragma once

#include <map>
#include <string>

#include "engine/foundation/hooks/network_hooks.h"
#include "tests/fakes/scoped_install.h"

class FakeNetwork : public NetworkHooks {
 public:
  int GetAddrInfo(const char* node, const addrinfo* hints, addrinfo** result) override;
  void FreeAddrInfo(addrinfo* result) override;
  int GetNameInfo(const sockaddr* address, socklen_t length, char* host, size_t host_length, int flags) override;
  void WakeBackground() override { ++wakes; }
  uint64_t BackgroundRunTimeMs() override { return run_time_ms; }

  std::map<std::string, std::string> addresses;  // name -> dotted IPv4
  std::map<std::string, std::string> names;      // dotted IPv4 -> name
  int lookups = 0;
  int wakes = 0;
  uint64_t run_time_ms = 0;
};

using ScopedNetwork = ScopedInstall<NetworkHooks, InstallNetworkHooks>;
