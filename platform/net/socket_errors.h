// Socket failures in Winsock numbers.
//
// Callers and texts of the system name socket failures by their Winsock codes
// (10060 time-out, 10061 refused, 11001 unknown host), and WSAGetLastError is
// the thread's last error. The socket layers here record every failure of a
// socket or resolver call in the thread's last error (last_error.h), mapped
// from errno or from the resolver's EAI_* result.
#pragma once

#include <cstdint>

namespace platform {

enum WsaError : uint32_t {
  kWsaInterrupted = 10004,
  kWsaInvalidArgument = 10022,
  kWsaWouldBlock = 10035,
  kWsaMessageTooLong = 10040,
  kWsaAddressFamilyNotSupported = 10047,
  kWsaConnectionReset = 10054,
  kWsaNotConnected = 10057,
  kWsaTimedOut = 10060,
  kWsaConnectionRefused = 10061,
  kWsaHostUnreachable = 10065,
  kWsaHostNotFound = 11001,
  kWsaTryAgain = 11002,
  kWsaNoRecovery = 11003,
  kWsaNoData = 11004,
};

// The Winsock code for an errno value of a socket call; errno values that
// are not about sockets map as Win32ErrorFromErrno does.
uint32_t WsaErrorFromErrno(int err) noexcept;

// The Winsock code for a failed getaddrinfo/getnameinfo result (EAI_*);
// EAI_SYSTEM maps the errno that came with it.
uint32_t WsaErrorFromResolver(int eai_result, int err) noexcept;

// SetLastError(WsaErrorFromErrno(err)).
void SetLastSocketError(int err) noexcept;

}  // namespace platform
