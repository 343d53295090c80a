/*
 * Sends event reports as datagrams to the local syslog socket. Register connects a socket to the
 * current path and keeps the source name as tag; Report builds one message with priority, time,
 * tag and process id and sends it whole; Deregister closes the socket. The socket path is shared
 * by the whole process under a mutex and read only by Register, so changing it does not affect
 * sources already connected.
 */
#include "platform/service/event_log.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <mutex>
#include <utility>

#include "platform/base/last_error.h"
#include "platform/time/clock.h"

namespace platform {

namespace {

constexpr int kFacilityDaemon = 3;

std::mutex path_mutex;
std::string syslog_path = "/dev/log";

// Syslog severities: 3 is error, 4 warning and 6 informational, which also serves for unknown
// types.
int Severity(uint16_t type) {
  switch (type) {
    case kEventError: return 3;
    case kEventWarning: return 4;
    default: return 6;
  }
}

// "Mmm dd hh:mm:ss" in local time, the day padded with a blank.
std::string Timestamp() {
  // A fixed table, because the message format wants English month names whatever the locale.
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const time_t now = static_cast<time_t>(CurrentClock().NowSeconds());
  struct tm local;
  localtime_r(&now, &local);
  char text[32];
  snprintf(text, sizeof text, "%s %2d %02d:%02d:%02d", kMonths[local.tm_mon], local.tm_mday, local.tm_hour,
           local.tm_min, local.tm_sec);
  return text;
}

}  // namespace

void SetSyslogPath(const std::string& path) {
  std::lock_guard<std::mutex> lock(path_mutex);
  syslog_path = path.empty() ? "/dev/log" : path;
}

std::string SyslogPath() {
  std::lock_guard<std::mutex> lock(path_mutex);
  return syslog_path;
}

bool EventSource::Register(std::string_view source_name) {
  // The old socket is closed first, so a failed Register leaves the source unregistered, even if
  // it was registered before.
  if (fd_) Deregister();
  const std::string path = SyslogPath();
  struct sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  // The path must leave room for its terminating NUL, which the memcpy below copies too.
  if (path.size() >= sizeof address.sun_path) {
    SetLastError(kErrorFilenameExcedRange);
    return false;
  }
  memcpy(address.sun_path, path.c_str(), path.size() + 1);
  UniqueFd fd(socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  if (!fd) {
    SetLastErrorFromErrno(errno);
    return false;
  }
  if (connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    SetLastErrorFromErrno(errno);
    return false;
  }
  fd_ = std::move(fd);
  tag_ = source_name;
  return true;
}

bool EventSource::Report(uint16_t type, std::string_view utf8_text) {
  if (!fd_) {
    SetLastError(kErrorInvalidHandle);
    return false;
  }
  // The priority is facility times 8 plus severity: an error gives 3 * 8 + 3 = 27, a warning 28,
  // information 30.
  std::string datagram = "<" + std::to_string(kFacilityDaemon * 8 + Severity(type)) + ">" + Timestamp() + " " +
                         tag_ + "[" + std::to_string(getpid()) + "]: ";
  datagram.append(utf8_text);
  // MSG_NOSIGNAL turns a broken connection into an error return instead of a SIGPIPE that could
  // end the process.
  if (send(fd_.get(), datagram.data(), datagram.size(), MSG_NOSIGNAL) < 0) {
    SetLastErrorFromErrno(errno);
    return false;
  }
  return true;
}

bool EventSource::Deregister() {
  if (!fd_) {
    SetLastError(kErrorInvalidHandle);
    return false;
  }
  fd_.reset();
  return true;
}

}  // namespace platform
