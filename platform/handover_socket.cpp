/*
 * Claims a name by binding a datagram socket to it, and lets another process wake the owner with
 * one byte. TryOwn keeps the bound socket in fd_, Signal sends from a short-lived unbound one, and
 * Consume drains what has arrived. Claiming and signalling build the address the same way, so they
 * meet at the same name.
 */
#include "platform/handover_socket.h"

#include <errno.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace platform {

namespace {

// The abstract address of `name` (a leading NUL, no terminator), cut to
// what sun_path holds.
socklen_t AbstractAddress(const std::string& name, sockaddr_un& address) {
  std::memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  const size_t length = std::min(name.size(), sizeof address.sun_path - 1);
  std::memcpy(address.sun_path + 1, name.data(), length);
  // The length must be exact, as every byte it covers belongs to an abstract name: "ab" counts 3
  // bytes after the offset.
  return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + length);
}

}  // namespace

HandOverSocket::Claim HandOverSocket::TryOwn(const std::string& name) {
  if (fd_) return Claim::kOwned;
  UniqueFd socket_fd(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!socket_fd) return Claim::kFailed;
  sockaddr_un address;
  const socklen_t length = AbstractAddress(name, address);
  if (::bind(socket_fd.get(), reinterpret_cast<const sockaddr*>(&address), length) != 0) {
    return errno == EADDRINUSE ? Claim::kTakenByOther : Claim::kFailed;
  }
  // Stored only once bound, so IsOwned stays false after a failed claim.
  fd_ = std::move(socket_fd);
  return Claim::kOwned;
}

bool HandOverSocket::Signal(const std::string& name) {
  UniqueFd socket_fd(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!socket_fd) return false;
  sockaddr_un address;
  const socklen_t length = AbstractAddress(name, address);
  const char signal = 'x';
  return ::sendto(socket_fd.get(), &signal, 1, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&address), length) ==
         1;
}

bool HandOverSocket::Consume() {
  if (!fd_) return false;
  // Several waiting datagrams merge into one true.
  bool signalled = false;
  char byte;
  while (::recv(fd_.get(), &byte, 1, MSG_DONTWAIT) >= 0) signalled = true;
  return signalled;
}

}  // namespace platform
