/*
 * Receives event log datagrams on a Unix socket that the constructor binds before it hands over
 * the path, and drains them on request.
 */
#include "tests/fakes/syslog_receiver.h"

#include <sys/socket.h>
#include <sys/un.h>

#include <cstring>

#include "platform/service/event_log.h"

SyslogReceiver::SyslogReceiver() {
  path_ = directory_ / "log";
  fd_.reset(socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  struct sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  strncpy(address.sun_path, path_.c_str(), sizeof address.sun_path - 1);
  bind(fd_.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address);
  platform::SetSyslogPath(path_);
}

SyslogReceiver::~SyslogReceiver() {
  platform::SetSyslogPath("");
  fd_.reset();
}

std::vector<std::string> SyslogReceiver::Messages() {
  std::vector<std::string> messages;
  char buffer[65536];
  for (;;) {
    const ssize_t got = recv(fd_.get(), buffer, sizeof buffer, MSG_DONTWAIT);
    // An empty queue gives -1 and ends the loop, while an empty datagram gives 0 and is kept as an
    // empty message.
    if (got < 0) break;
    messages.emplace_back(buffer, static_cast<size_t>(got));
  }
  return messages;
}
