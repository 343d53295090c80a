/*
 * Exchanges datagrams with a service over real loopback sockets. Both classes bind to port 0, let
 * the kernel choose, and read the chosen port back with BoundPort. Send lays out a packet and
 * passes it to SendRaw, and Receive takes the same layout apart. Failed socket calls while binding
 * or sending show up as test expectations, not as exceptions.
 */
#include "tests/fakes/udp_device.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <gtest/gtest.h>

namespace {

sockaddr_in Loopback(uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  return address;
}

uint16_t BoundPort(int fd) {
  sockaddr_in address{};
  socklen_t length = sizeof address;
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  return ntohs(address.sin_port);
}

}  // namespace

UdpDevice::UdpDevice(const char* ip) : ip_(ip), fd_(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {
  sockaddr_in address = Loopback(0);
  // Only the IP is replaced; port 0 from Loopback stays, so the kernel picks a free one.
  EXPECT_EQ(inet_pton(AF_INET, ip, &address.sin_addr), 1) << ip;
  EXPECT_EQ(bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  port_ = BoundPort(fd_);
}

UdpDevice::~UdpDevice() { close(fd_); }

void UdpDevice::SendRaw(uint16_t to_port, std::string_view bytes) {
  const sockaddr_in to = Loopback(to_port);
  EXPECT_EQ(sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to),
            static_cast<ssize_t>(bytes.size()));
}

void UdpDevice::Send(uint16_t to_port, uint16_t device, std::string_view packet_id, char type,
                     std::string_view payload) {
  // Device 300 (0x012C), id 12 34, type 'D' and a payload of 10 bytes make 01 2C 12 34 44 and the
  // payload, 15 bytes in all.
  std::string bytes;
  bytes += static_cast<char>(device >> 8);
  bytes += static_cast<char>(device & 0xFF);
  bytes += packet_id.substr(0, 2);
  bytes += type;
  bytes += payload;
  SendRaw(to_port, bytes);
}

std::optional<UdpDevice::Datagram> UdpDevice::Receive(int timeout_ms) {
  pollfd readable{fd_, POLLIN, 0};
  // A timeout gives 0 and an error -1; both count as no datagram.
  if (poll(&readable, 1, timeout_ms) != 1) return std::nullopt;
  // Larger than any UDP payload over IPv4 (65507 bytes), so nothing is cut off.
  char buffer[65536];
  sockaddr_in from{};
  socklen_t from_length = sizeof from;
  const ssize_t n = recvfrom(fd_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &from_length);
  if (n < 0) return std::nullopt;
  Datagram datagram;
  datagram.from_port = ntohs(from.sin_port);
  const std::string bytes(buffer, static_cast<size_t>(n));
  if (bytes.size() < 5) {
    datagram.payload = bytes;
    return datagram;
  }
  // Without the cast a byte from 0x80 up could turn negative and spoil the device number.
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
  datagram.device = static_cast<uint16_t>(byte(0) << 8 | byte(1));
  datagram.packet_id = bytes.substr(2, 2);
  datagram.type = bytes[4];
  datagram.payload = bytes.substr(5);
  return datagram;
}

ReservedUdpPort::ReservedUdpPort() : fd_(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {
  sockaddr_in address = Loopback(0);
  address.sin_addr.s_addr = htonl(INADDR_ANY);
  // Bound without SO_REUSEADDR, so the kernel gives a port no socket uses;
  // the option set afterwards lets the listener (which sets it too) bind
  // beside this socket, while sockets without it are kept off the port.
  EXPECT_EQ(bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0) << strerror(errno);
  const int on = 1;
  EXPECT_EQ(setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on), 0) << strerror(errno);
  port_ = BoundPort(fd_);
}

ReservedUdpPort::~ReservedUdpPort() { Release(); }

void ReservedUdpPort::Release() {
  if (fd_ >= 0) close(fd_);
  // Marks the socket as closed, so the destructor after an explicit Release does not close a
  // descriptor number that may be in use again.
  fd_ = -1;
}
