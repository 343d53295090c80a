// Mailslots, the one-way message queues a local service reads from
// ("\\.\mailslot\parvel\outgoing"), as Unix datagram sockets: the name
// "\\.\mailslot\a\b" is the socket "<mailslot directory>/a/b", bound by the
// reader. A datagram keeps its message boundary as a mailslot message does.
//
// The writer never waits: a reader that is gone or whose queue is full makes
// the write fail at once. Failures set the thread's last error (Win32 codes).
#pragma once

#include <cstddef>
#include <string>

#include "platform/base/unique_fd.h"

namespace platform {

inline constexpr char kDefaultMailslotDirectory[] = "/run/mailslot";

// The directory that stands for "\\.\mailslot\" (setting "mailslot
// directory"); set at start-up or by a test.
void SetMailslotDirectory(const std::string& directory);
std::string MailslotDirectory();

// The socket path of a mailslot name ("\" or "/" separated); "" when the name
// does not begin with "\\.\mailslot\" or holds an empty or ".." component.
std::string MailslotPath(const char* name);

class MailslotWriter {
 public:
  // Connects to the mailslot's socket; false (last error set) when there is
  // none or nobody reads it.
  bool Open(const char* name);
  // One message, whole; false (last error set) when it did not go out at once
  // and entirely.
  bool Write(const void* bytes, size_t length);
  void Close() { socket_.reset(); }

 private:
  UniqueFd socket_;
};

}  // namespace platform
