// The event log: syslog datagrams (RFC 3164) to the local syslog socket.
//
// Stands in for the Windows event log: registering an event source connects
// a datagram socket to the syslog path ("/dev/log" unless set otherwise, for
// tests), reporting sends one message, deregistering closes the socket.
// Messages carry the facility "daemon", the severity of the event type, the
// local time, the source name as tag with the process id, and UTF-8 text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/base/unique_fd.h"

namespace platform {

// Event types, numbered as Windows numbers them.
constexpr uint16_t kEventError = 1;
constexpr uint16_t kEventWarning = 2;
constexpr uint16_t kEventInformation = 4;

// The socket path of the syslog daemon; "" restores "/dev/log".
void SetSyslogPath(const std::string& path);
std::string SyslogPath();

class EventSource {
 public:
  EventSource() = default;
  EventSource(const EventSource&) = delete;
  EventSource& operator=(const EventSource&) = delete;

  // False, with the last error set, when the syslog socket cannot be reached.
  bool Register(std::string_view source_name);
  // Sends one message; false, with the last error set, on failure.
  bool Report(uint16_t type, std::string_view utf8_text);
  // False, with the last error set, when no source was registered.
  bool Deregister();

 private:
  UniqueFd fd_;
  std::string tag_;
};

}  // namespace platform
