// A TCP client connection with a time limit on every step.
//
// Connecting polls the non-blocking connect and then asks the socket whether
// it succeeded (SO_ERROR): a refused connection is a failure, never a
// connection. Reads and sends each wait at most their own limit, so a
// silent or stalled peer can hold a caller only that long, and a send to a
// peer that has gone is a failure, never a SIGPIPE. Failures leave the
// Winsock code in the thread's last error (socket_errors.h): 10060 at a time
// limit, 10061 for a refusal.
#pragma once

#include <sys/socket.h>
#include <sys/types.h>

#include "platform/base/unique_fd.h"

namespace platform {

enum class ConnectOutcome { kConnected, kTimedOut, kFailed };

// Opens a stream socket of the address's family and connects it within
// `timeout_ms`. On kConnected `socket` holds the connection, in blocking
// mode; otherwise it is left empty and the last error is set.
ConnectOutcome ConnectStream(const sockaddr* address, socklen_t length, int timeout_ms, UniqueFd* socket);

// Waits at most `timeout_ms` for data, then receives what is there into
// `buffer`: the count, 0 when the peer has closed, -1 on a failure or at the
// limit (last error 10060).
ssize_t ReceiveWithin(int fd, char* buffer, size_t size, int timeout_ms);

// One send of `size` bytes that waits at most `timeout_ms` for room: the
// count sent (less than `size` when the limit came first), or -1.
ssize_t SendWithin(int fd, const char* data, size_t size, int timeout_ms);

// Shuts both directions down and closes the socket.
void CloseStream(UniqueFd* socket);

}  // namespace platform
