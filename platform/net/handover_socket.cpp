/*
 * Claims a name by binding an abstract Unix datagram address, and carries word between the owner
 * and those waiting for the name. A waiter's Signal sends one byte from a socket with its own
 * address and hands that socket back. The owner's Consume records each such address, and Release
 * closes the name and then answers them, which makes the waiters' sockets readable. The byte's
 * value is not looked at: its arrival is the message.
 */
#include "platform/net/handover_socket.h"

#include <errno.h>

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace platform {

namespace {

constexpr char kSignal = 'x';

// The abstract address of `name` (a leading NUL, no terminator), cut to
// what sun_path holds.
socklen_t AbstractAddress(const std::string& name, sockaddr_un& address) {
  std::memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  const size_t length = std::min(name.size(), sizeof address.sun_path - 1);
  std::memcpy(address.sun_path + 1, name.data(), length);
  // The length covers just the bytes used, because in an abstract address each byte within it,
  // NULs too, is part of the name. On Linux "abc" gives 2 + 1 + 3 = 6.
  return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + length);
}

UniqueFd DatagramSocket() { return UniqueFd(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0)); }

bool SendSignal(int fd, const sockaddr_un& address, socklen_t length) {
  return ::sendto(fd, &kSignal, 1, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&address), length) == 1;
}

}  // namespace

HandOverSocket::Claim HandOverSocket::TryOwn(const std::string& name) {
  // Binding the same name again would meet this object's own socket and report kTakenByOther.
  if (fd_) return Claim::kOwned;
  UniqueFd socket_fd = DatagramSocket();
  if (!socket_fd) return Claim::kFailed;
  sockaddr_un address;
  const socklen_t length = AbstractAddress(name, address);
  if (::bind(socket_fd.get(), reinterpret_cast<const sockaddr*>(&address), length) != 0) {
    return errno == EADDRINUSE ? Claim::kTakenByOther : Claim::kFailed;
  }
  fd_ = std::move(socket_fd);
  return Claim::kOwned;
}

UniqueFd HandOverSocket::Signal(const std::string& name) {
  UniqueFd socket_fd = DatagramSocket();
  if (!socket_fd) return socket_fd;
  // Binding only the family makes the kernel pick an abstract address: the
  // owner's answer comes back to it.
  sockaddr_un own = {};
  own.sun_family = AF_UNIX;
  if (::bind(socket_fd.get(), reinterpret_cast<const sockaddr*>(&own), sizeof own.sun_family) != 0) return UniqueFd();
  sockaddr_un address;
  const socklen_t length = AbstractAddress(name, address);
  if (!SendSignal(socket_fd.get(), address, length)) return UniqueFd();
  return socket_fd;
}

void HandOverSocket::Drain(int fd) {
  char byte;
  // A result of 0 is an empty datagram, not an end, so only an error stops the loop; with the
  // queue empty that is EAGAIN.
  while (::recv(fd, &byte, 1, MSG_DONTWAIT) >= 0) {
  }
}

bool HandOverSocket::Consume() {
  if (!fd_) return false;
  bool signalled = false;
  for (;;) {
    Address sender = {};
    // recvfrom overwrites the length with the sender's, so it starts again from the full room on
    // each pass.
    sender.length = sizeof sender.address;
    char byte;
    if (::recvfrom(fd_.get(), &byte, 1, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&sender.address),
                   &sender.length) < 0) {
      break;
    }
    signalled = true;
    // A sender that never bound its socket has no address to answer; it still counts as a signal.
    if (sender.length > sizeof sender.address.sun_family) signallers_.push_back(sender);
  }
  return signalled;
}

void HandOverSocket::Release() {
  // The name is free before anyone hears so: a signaller that tries at once
  // gets it.
  fd_.reset();
  if (signallers_.empty()) return;
  const UniqueFd sender = DatagramSocket();
  for (const Address& signaller : signallers_) {
    // The result is ignored: a signaller that has since closed its socket must not keep the others
    // from being told.
    if (sender) SendSignal(sender.get(), signaller.address, signaller.length);
  }
  signallers_.clear();
}

}  // namespace platform
