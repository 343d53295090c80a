// The name service as the network commands use it: a DNS cache of the
// command's own, installed while the command runs, over the system's
// resolver with a count of the look-ups it made, so that a command can show
// how many questions a check cost.
#pragma once

#include "engine/foundation/hooks/network_hooks.h"
#include "engine/foundation/network/dns_cache.h"

class CliLookups : public NetworkHooks {
 public:
  CliLookups();
  ~CliLookups() override;
  CliLookups(const CliLookups&) = delete;
  CliLookups& operator=(const CliLookups&) = delete;

  int GetAddrInfo(const char* node, const addrinfo* hints, addrinfo** result) override;
  void FreeAddrInfo(addrinfo* result) override { system_.FreeAddrInfo(result); }
  int GetNameInfo(const sockaddr* address, socklen_t length, char* host, size_t host_length, int flags) override;
  // No background thread: what a command needs it looks up at once.
  void WakeBackground() override {}
  uint64_t BackgroundRunTimeMs() override { return 0; }

  int count() const { return count_; }
  DNSCache& cache() { return cache_; }

 private:
  NetworkHooks& system_;
  DNSCache cache_;
  int count_ = 0;
};
