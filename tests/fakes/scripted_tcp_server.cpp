/*
 * Plays a test's script against one client over loopback TCP. The constructor listens before it
 * starts the thread, so a client can connect as soon as it returns; the thread accepts one
 * connection, runs the script on a Peer and closes the socket.
 */
#include "tests/fakes/scripted_tcp_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstdio>

namespace {

int BoundLoopbackSocket(int* port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // Port 0 in the zeroed address lets the kernel choose; getsockname then tells which port it was.
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    perror("test server socket");
    abort();
  }
  *port = ntohs(address.sin_port);
  return fd;
}

}  // namespace

bool ScriptedTcpServer::Peer::Send(const std::string& data) {
  size_t sent = 0;
  while (sent < data.size()) {
    // send may take only part of the data, and MSG_NOSIGNAL turns a vanished client into an error
    // instead of a SIGPIPE.
    ssize_t count = send(fd_, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
    if (count <= 0) return false;
    sent += static_cast<size_t>(count);
  }
  return true;
}

// Bytes past the line stay in pending_: receiving "A\r\nB\r\n" at once gives "A", then "B" without
// another recv.
std::string ScriptedTcpServer::Peer::ReadLine() {
  for (;;) {
    size_t end = pending_.find("\r\n");
    if (end != std::string::npos) {
      std::string line = pending_.substr(0, end);
      pending_.erase(0, end + 2);
      return line;
    }
    char buffer[4096];
    ssize_t count = recv(fd_, buffer, sizeof buffer, 0);
    if (count <= 0) return std::string();
    pending_.append(buffer, static_cast<size_t>(count));
  }
}

void ScriptedTcpServer::Peer::WaitForClose() {
  char buffer[4096];
  while (recv(fd_, buffer, sizeof buffer, 0) > 0) {
  }
}

void ScriptedTcpServer::Peer::Reset() {
  linger hard{1, 0};
  setsockopt(fd_, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
  close(fd_);
  // Tells the server thread that the socket is already closed, so it does not close that number
  // again.
  fd_ = -1;
}

ScriptedTcpServer::ScriptedTcpServer(std::function<void(Peer&)> script) {
  listener_ = BoundLoopbackSocket(&port_);
  listen(listener_, 1);
  thread_ = std::thread([this, script = std::move(script)] {
    int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return;
    Peer peer(fd);
    script(peer);
    if (peer.fd() >= 0) close(peer.fd());
  });
}

ScriptedTcpServer::~ScriptedTcpServer() {
  shutdown(listener_, SHUT_RDWR);  // ends an accept that no client came for
  // The thread may use listener_ until it has ended, so the join comes before the close.
  Join();
  close(listener_);
}

void ScriptedTcpServer::Join() {
  if (thread_.joinable()) thread_.join();
}

int FreeLocalPort() {
  int port = 0;
  close(BoundLoopbackSocket(&port));
  return port;
}
