#include "tests/fakes/virtual_card.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <gtest/gtest.h>

namespace {

// vpcd's control bytes.
constexpr char kPowerOn = 1;
constexpr char kReset = 2;
constexpr char kGetAtr = 4;

bool ReadAll(int fd, char* data, size_t length) {
  while (length > 0) {
    const ssize_t got = recv(fd, data, length, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    // vpcd writes a message's length and its bytes apart and waits (Nagle)
    // for the first to be acknowledged: a delayed acknowledgement would add
    // 40 ms to every command.
    const int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
    data += got;
    length -= static_cast<size_t>(got);
  }
  return true;
}

bool SendMessage(int fd, const std::string& payload) {
  std::string message;
  message += static_cast<char>(payload.size() >> 8);
  message += static_cast<char>(payload.size() & 0xFF);
  message += payload;
  return send(fd, message.data(), message.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(message.size());
}

// A TCP connection to 127.0.0.1:`port` made inside the network namespace
// `ns`: the socket belongs to the namespace it was made in, whichever thread
// uses it afterwards. Only the making thread enters the namespace.
int ConnectInNamespace(const std::string& ns, int port, std::string& problem) {
  int fd = -1;
  std::thread([&] {
    const int ns_fd = open(ns.c_str(), O_RDONLY | O_CLOEXEC);
    if (ns_fd < 0 || setns(ns_fd, CLONE_NEWNET) != 0) {
      problem = "cannot enter " + ns + ": " + strerror(errno);
      if (ns_fd >= 0) close(ns_fd);
      return;
    }
    close(ns_fd);
    fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      problem = "cannot reach the reader on port " + std::to_string(port) + ": " + strerror(errno);
      close(fd);
      fd = -1;
    }
  }).join();
  return fd;
}

}  // namespace

std::string VirtualCard::TachographAtr() {
  // TS, T0 (TD1 and 10 historical bytes), TD1 (TD2), TD2 (T=1), the bytes, TCK.
  std::string atr = std::string("\x3B\x8A\x80\x01", 4) + "TACHOGRAPH";
  char check = 0;
  for (size_t i = 1; i < atr.size(); ++i) check = static_cast<char>(check ^ atr[i]);
  return atr + check;
}

VirtualCard::VirtualCard(TachographCard& model) : model_(model), atr_(TachographAtr()) {}

void VirtualCard::Insert(const PcscdDaemon& pcscd, int port) {
  Remove();
  std::string problem;
  fd_ = ConnectInNamespace(pcscd.NetworkNamespace(), port, problem);
  ASSERT_GE(fd_, 0) << problem;
  server_ = std::thread([this] { Serve(); });
}

void VirtualCard::Serve() {
  for (;;) {
    char header[2];
    if (!ReadAll(fd_, header, sizeof header)) return;
    std::string message(static_cast<size_t>(static_cast<uint8_t>(header[0]) << 8 | static_cast<uint8_t>(header[1])),
                        '\0');
    if (!ReadAll(fd_, message.data(), message.size())) return;
    if (message.size() == 1) {
      if (message[0] == kPowerOn || message[0] == kReset) model_.Reset();
      if (message[0] == kGetAtr && !SendMessage(fd_, atr_)) return;
      continue;
    }
    const std::string answer = model_.Answer(message);
    if (answer.empty()) {
      shutdown(fd_, SHUT_RDWR);  // vanished mid-command
      return;
    }
    if (!SendMessage(fd_, answer)) return;
  }
}

void VirtualCard::WaitUntilGone() {
  if (server_.joinable()) server_.join();
}

void VirtualCard::Remove() {
  if (fd_ < 0) return;
  shutdown(fd_, SHUT_RDWR);
  if (server_.joinable()) server_.join();
  close(fd_);
  fd_ = -1;
}
