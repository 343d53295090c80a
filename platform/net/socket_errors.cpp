/*
 * Translates socket and resolver failures into Winsock codes through two switches.
 * WsaErrorFromErrno hands values it does not list to the Win32 mapping; WsaErrorFromResolver takes
 * EAI_* results and turns to the errno switch when the resolver blames the system.
 * SetLastSocketError records the errno translation as the thread's last error. None of them reads
 * errno: the caller passes it in, and so has to take it before another call changes it.
 */
#include "platform/net/socket_errors.h"

#include <netdb.h>

#include <cerrno>

#include "platform/base/last_error.h"

namespace platform {

uint32_t WsaErrorFromErrno(int err) noexcept {
  switch (err) {
    case EINTR: return kWsaInterrupted;
    case EBADF: return 10009;
    case EACCES: return 10013;
    case EFAULT: return 10014;
    case EINVAL: return kWsaInvalidArgument;
    case EMFILE: return 10024;
    // EAGAIN has the same value on Linux, so it is covered here; a case of its own would be a
    // duplicate and not compile.
    case EWOULDBLOCK: return kWsaWouldBlock;
    case EINPROGRESS: return 10036;
    case EALREADY: return 10037;
    case ENOTSOCK: return 10038;
    case EDESTADDRREQ: return 10039;
    case EMSGSIZE: return kWsaMessageTooLong;
    case EPROTOTYPE: return 10041;
    case ENOPROTOOPT: return 10042;
    case EPROTONOSUPPORT: return 10043;
    case ESOCKTNOSUPPORT: return 10044;
    case EOPNOTSUPP: return 10045;
    case EPFNOSUPPORT: return 10046;
    case EAFNOSUPPORT: return kWsaAddressFamilyNotSupported;
    case EADDRINUSE: return 10048;
    case EADDRNOTAVAIL: return 10049;
    case ENETDOWN: return 10050;
    case ENETUNREACH: return 10051;
    case ENETRESET: return 10052;
    case ECONNABORTED: return 10053;
    // Linux reports a send on a connection the peer has closed as EPIPE;
    // Winsock calls that a reset connection.
    case ECONNRESET:
    case EPIPE: return kWsaConnectionReset;
    case ENOBUFS: return 10055;
    case EISCONN: return 10056;
    case ENOTCONN: return 10057;
    case ESHUTDOWN: return 10058;
    case ETIMEDOUT: return kWsaTimedOut;
    case ECONNREFUSED: return kWsaConnectionRefused;
    case EHOSTDOWN: return 10064;
    case EHOSTUNREACH: return kWsaHostUnreachable;
    default: return Win32ErrorFromErrno(err);
  }
}

uint32_t WsaErrorFromResolver(int eai_result, int err) noexcept {
  switch (eai_result) {
    case EAI_NONAME: return kWsaHostNotFound;
    case EAI_AGAIN: return kWsaTryAgain;
    case EAI_FAIL: return kWsaNoRecovery;
    case EAI_NODATA:
    case EAI_ADDRFAMILY: return kWsaNoData;
    case EAI_FAMILY: return kWsaAddressFamilyNotSupported;
    case EAI_SOCKTYPE: return 10044;
    case EAI_SERVICE: return 10109;
    case EAI_MEMORY: return 8;
    case EAI_OVERFLOW: return 10014;
    // The one result for which `err` counts; with the others it is ignored.
    case EAI_SYSTEM: return WsaErrorFromErrno(err);
    // A result without a case, such as EAI_BADFLAGS, ends as 10022.
    default: return kWsaInvalidArgument;
  }
}

void SetLastSocketError(int err) noexcept { SetLastError(WsaErrorFromErrno(err)); }

}  // namespace platform
