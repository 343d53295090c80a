// NetworkHooks: name look-ups and the background thread, as the DNS cache and the
// host access lists use them.
//
// Defaults: the C library's resolver, and no background thread (waking it does
// nothing, its run time is 0). The background thread installs itself; tests
// install a resolver with a fixed table. The time comes from
// platform::CurrentClock.
#pragma once

#include <netdb.h>
#include <sys/socket.h>

#include <cstddef>
#include <cstdint>

class NetworkHooks {
 public:
  virtual ~NetworkHooks() = default;
  // As getaddrinfo/freeaddrinfo/getnameinfo.
  virtual int GetAddrInfo(const char* node, const addrinfo* hints, addrinfo** result) = 0;
  virtual void FreeAddrInfo(addrinfo* result) = 0;
  virtual int GetNameInfo(const sockaddr* address, socklen_t length, char* host, size_t host_length,
                          int flags) = 0;
  // Asks the background thread to run its collection soon.
  virtual void WakeBackground() = 0;
  // Milliseconds the background thread has spent in its current run.
  virtual uint64_t BackgroundRunTimeMs() = 0;
};

NetworkHooks& Network();
// Installs the hooks (null: back to the defaults). Call at start-up.
void InstallNetworkHooks(NetworkHooks* hooks);
