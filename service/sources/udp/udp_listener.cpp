#include "service/sources/udp/udp_listener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>

#include "engine/foundation/system/system_texts.h"
#include "platform/last_error.h"
#include "service/log/section_log.h"

std::unique_ptr<GUdpListener> GUdpListener::Open(const GStr& section, int port) {
  platform::UniqueFd fd(::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_UDP));
  if (!fd) {
    platform::SetLastErrorFromErrno(errno);
    throw GStr::Format("Cannot create listening socket: %s", GetLastErrorText().c_str());
  }
  const int on = 1;
  ::setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_ANY);
  address.sin_port = htons(static_cast<uint16_t>(port));
  if (port > 65535) {
    // Not a port: cut to 16 bits it would listen on another one.
    platform::SetLastError(platform::kErrorInvalidParameter);
  } else if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    platform::SetLastErrorFromErrno(errno);
  } else {
    section_log(kLogConnection, section, "Listening for UDP packets on port %d", port);
    return std::unique_ptr<GUdpListener>(new GUdpListener(section, std::move(fd)));
  }
  throw GStr::Format("Cannot bind listening socket to port %d: %s", port, GetLastErrorText().c_str());
}

void GUdpListener::OnReadable() {
  for (;;) {
    char buffer[1600];
    sockaddr_in sender{};
    socklen_t sender_length = sizeof sender;
    const ssize_t n = ::recvfrom(socket_.get(), buffer, sizeof buffer, MSG_TRUNC,
                                 reinterpret_cast<sockaddr*>(&sender), &sender_length);
    if (n < 0) return;  // drained (EAGAIN), or an error the next datagram reports again
    char host[INET_ADDRSTRLEN] = "?";
    ::inet_ntop(AF_INET, &sender.sin_addr, host, sizeof host);
    section_log(kLogConnection, section_,
                "UDP packet of %zd bytes from %s:%d dropped (the device protocol is not built yet)", n, host,
                ntohs(sender.sin_port));
  }
}
