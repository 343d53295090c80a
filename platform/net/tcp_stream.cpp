/*
 * Connects, reads from and writes to a TCP socket with a time limit on each call. ConnectStream
 * connects without blocking so that the wait happens in WaitFor, then puts the socket into
 * blocking mode. SendWithin relies on that mode, as its limit is the socket's own send time-out,
 * while ReceiveWithin polls first and then reads without waiting. Failures are recorded as the
 * thread's last error before the return.
 */
#include "platform/net/tcp_stream.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/time.h>

#include <cerrno>

#include "platform/base/last_error.h"
#include "platform/net/socket_errors.h"
#include "platform/time/deadline.h"

namespace platform {
namespace {

bool SetBlocking(int fd, bool blocking) {
  int flags = fcntl(fd, F_GETFL);
  if (flags < 0) return false;
  flags = blocking ? flags & ~O_NONBLOCK : flags | O_NONBLOCK;
  return fcntl(fd, F_SETFL, flags) == 0;
}

// Polls for `events` within one budget, resuming after signals. 1 ready,
// 0 at the limit, -1 on failure (last error set either way).
int WaitFor(int fd, short events, int timeout_ms) {
  // A negative limit becomes 0; cast as it is, -1 would turn into a wait of some 49 days.
  Deadline deadline(timeout_ms < 0 ? 0u : static_cast<uint32_t>(timeout_ms));
  for (;;) {
    pollfd entry{fd, events, 0};
    int ready = poll(&entry, 1, deadline.PollTimeoutMs());
    // Also reached when poll reports only an error or hang-up; the caller learns of that from
    // SO_ERROR or recv.
    if (ready > 0) return 1;
    if (ready == 0) {
      SetLastError(kWsaTimedOut);
      return 0;
    }
    if (errno != EINTR) {
      SetLastSocketError(errno);
      return -1;
    }
  }
}

}  // namespace

ConnectOutcome ConnectStream(const sockaddr* address, socklen_t length, int timeout_ms, UniqueFd* socket) {
  socket->reset();
  UniqueFd fd(::socket(address->sa_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, IPPROTO_TCP));
  if (!fd) {
    SetLastSocketError(errno);
    return ConnectOutcome::kFailed;
  }
  if (connect(fd.get(), address, length) != 0) {
    if (errno != EINPROGRESS) {
      SetLastSocketError(errno);
      return ConnectOutcome::kFailed;
    }
    int ready = WaitFor(fd.get(), POLLOUT, timeout_ms);
    if (ready == 0) return ConnectOutcome::kTimedOut;
    if (ready < 0) return ConnectOutcome::kFailed;
    int error = 0;
    socklen_t error_length = sizeof error;
    // If the query itself fails, its errno stands in for the socket's error, so the one check
    // below covers both.
    if (getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &error, &error_length) != 0) error = errno;
    if (error != 0) {
      SetLastSocketError(error);
      return ConnectOutcome::kFailed;
    }
  }
  // SO_SNDTIMEO does nothing on a non-blocking socket: SendWithin would report a time-out as soon
  // as the send buffer was full.
  if (!SetBlocking(fd.get(), true)) {
    SetLastSocketError(errno);
    return ConnectOutcome::kFailed;
  }
  *socket = std::move(fd);
  return ConnectOutcome::kConnected;
}

ssize_t ReceiveWithin(int fd, char* buffer, size_t size, int timeout_ms) {
  if (WaitFor(fd, POLLIN, timeout_ms) <= 0) return -1;
  for (;;) {
    // Readiness can be gone again by now, and on a blocking socket a plain recv could then wait
    // past the limit.
    ssize_t count = recv(fd, buffer, size, MSG_DONTWAIT);
    if (count >= 0) return count;
    if (errno != EINTR) {
      SetLastSocketError(errno);
      return -1;
    }
  }
}

ssize_t SendWithin(int fd, const char* data, size_t size, int timeout_ms) {
  // A zero SO_SNDTIMEO would mean no limit at all: the shortest one stands in.
  timeval limit = timeout_ms > 0 ? timeval{timeout_ms / 1000, (timeout_ms % 1000) * 1000} : timeval{0, 1};
  // 1500 ms is set as 1 s and 500000 µs; 0 or less as 1 µs. The limit stays on the socket after
  // this call.
  if (setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit) != 0) {
    SetLastSocketError(errno);
    return -1;
  }
  for (;;) {
    ssize_t count = send(fd, data, size, MSG_NOSIGNAL);
    if (count >= 0) return count;
    // With a send time-out set, this means the limit passed before any byte was taken; had some
    // been, send would have returned their count.
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      SetLastError(kWsaTimedOut);
      return -1;
    }
    if (errno != EINTR) {
      SetLastSocketError(errno);
      return -1;
    }
  }
}

void CloseStream(UniqueFd* socket) {
  // shutdown ends the connection itself, even if another descriptor still refers to it; closing
  // alone would drop just this one.
  if (*socket) shutdown(socket->get(), SHUT_RDWR);
  socket->reset();
}

}  // namespace platform
