#include "tests/fakes/udp_device.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <random>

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
  if (poll(&readable, 1, timeout_ms) != 1) return std::nullopt;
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
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
  datagram.device = static_cast<uint16_t>(byte(0) << 8 | byte(1));
  datagram.packet_id = bytes.substr(2, 2);
  datagram.type = bytes[4];
  datagram.payload = bytes.substr(5);
  return datagram;
}

namespace {

// The lowest port the kernel hands out to a socket bound to port 0.
unsigned FirstEphemeralPort() {
  std::ifstream range("/proc/sys/net/ipv4/ip_local_port_range");
  unsigned first = 0;
  return range >> first && first > 20000 ? first : 32768;
}

// Whether nothing listens on UDP `port` of any address now.
bool IsFree(uint16_t port) {
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in address = Loopback(port);
  address.sin_addr.s_addr = htonl(INADDR_ANY);
  const bool free = bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return free;
}

}  // namespace

uint16_t UdpDevice::FreePort() {
  // Below the kernel's range for port 0: a port from that range could go to
  // another test's socket between this answer and the listener's own bind.
  static std::mt19937 random(std::random_device{}());
  std::uniform_int_distribution<unsigned> pick(10000, FirstEphemeralPort() - 1);
  for (int attempt = 0; attempt < 100; ++attempt) {
    const auto port = static_cast<uint16_t>(pick(random));
    if (IsFree(port)) return port;
  }
  ADD_FAILURE() << "no free UDP port below the ephemeral range";
  return 0;
}
