// Name look-ups (NetworkHooks) from tables, and a background thread that only
// counts its wake-ups and reports a run time the test sets.
//
//   FakeNetwork net;
//   net.addresses["dual.lan"] = {"2001:db8::7", "10.0.0.7"};  // forward, in answer order
//   net.names["10.0.0.7"] = "dual.lan";                       // reverse (PTR)
//   ScopedNetwork use(net);
//
// Numeric hosts are parsed as the system would and are no look-up; a name not
// in the table, or an address without a PTR name, fails as an unknown host.
// The tables are set before use; the counters may be read while threads look up.
#pragma once

#include <atomic>
#include <map>
#include <string>
#include <vector>

#include "engine/foundation/hooks/network_hooks.h"
#include "tests/fakes/scoped_install.h"

class FakeNetwork : public NetworkHooks {
 public:
  int GetAddrInfo(const char* node, const addrinfo* hints, addrinfo** result) override;
  void FreeAddrInfo(addrinfo* result) override;
  int GetNameInfo(const sockaddr* address, socklen_t length, char* host, size_t host_length, int flags) override;
  void WakeBackground() override { ++wakes; }
  uint64_t BackgroundRunTimeMs() override { return run_time_ms; }

  int lookups() const { return forward_lookups + reverse_lookups; }

  std::map<std::string, std::vector<std::string>> addresses;  // name -> IPv4/IPv6 texts
  std::map<std::string, std::string> names;                   // address text -> name
  std::atomic<int> forward_lookups{0};
  std::atomic<int> reverse_lookups{0};
  std::atomic<int> wakes{0};
  std::atomic<uint64_t> run_time_ms{0};
  // Added to run_time_ms by every look-up, as a slow name server would.
  uint64_t run_time_per_lookup_ms = 0;
};

using ScopedNetwork = ScopedInstall<NetworkHooks, InstallNetworkHooks>;
