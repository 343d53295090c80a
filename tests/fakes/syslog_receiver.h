// A syslog socket of the test's own: binds a datagram socket in a temporary
// directory and points the event log at it for the guard's lifetime.
#pragma once

#include <string>
#include <vector>

#include "platform/base/unique_fd.h"
#include "tests/fakes/temp_dir.h"

class SyslogReceiver {
 public:
  SyslogReceiver();
  ~SyslogReceiver();
  SyslogReceiver(const SyslogReceiver&) = delete;
  SyslogReceiver& operator=(const SyslogReceiver&) = delete;

  // The datagrams received so far (without waiting).
  std::vector<std::string> Messages();

 private:
  TempDir directory_{"/tmp"};  // short: a socket path has at most 107 bytes
  std::string path_;
  platform::UniqueFd fd_;
};
