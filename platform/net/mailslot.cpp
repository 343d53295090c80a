/*
 * Turns a mailslot name into a socket path and sends messages to the reader bound there.
 * MailslotPath checks the name and appends its components to the configured directory, which the
 * whole process shares behind a mutex. Open connects a datagram socket to that path, and Write
 * needs that connection. A later change of directory does not move a writer that is already open.
 */
#include "platform/net/mailslot.h"

#include <sys/socket.h>
#include <sys/un.h>

#include <cerrno>
#include <cstring>
#include <mutex>

#include "platform/base/last_error.h"

namespace platform {
namespace {

constexpr char kPrefix[] = "\\\\.\\mailslot\\";

std::mutex& DirectoryLock() {
  static std::mutex lock;
  return lock;
}

std::string& Directory() {
  static std::string directory = kDefaultMailslotDirectory;
  return directory;
}

bool SameIgnoringCase(const char* text, const char* prefix, size_t length) {
  return strncasecmp(text, prefix, length) == 0;
}

}  // namespace

void SetMailslotDirectory(const std::string& directory) {
  std::lock_guard<std::mutex> guard(DirectoryLock());
  // An empty setting restores the default directory.
  Directory() = directory.empty() ? std::string(kDefaultMailslotDirectory) : directory;
}

std::string MailslotDirectory() {
  std::lock_guard<std::mutex> guard(DirectoryLock());
  return Directory();
}

std::string MailslotPath(const char* name) {
  const size_t prefix_length = sizeof kPrefix - 1;
  if (name == nullptr || std::strlen(name) <= prefix_length || !SameIgnoringCase(name, kPrefix, prefix_length)) {
    return "";
  }
  std::string path = MailslotDirectory();
  std::string component;
  // The closing NUL is handled like a separator, so the last component gets the same checks as the
  // others. With the default directory, "\\.\mailslot\a\b" gives "/run/mailslot/a/b"; a doubled or
  // trailing separator leaves an empty component and gives "".
  for (const char* at = name + prefix_length;; ++at) {
    if (*at == '\\' || *at == '/' || *at == '\0') {
      if (component.empty() || component == "." || component == "..") return "";
      path += "/" + component;
      component.clear();
      if (*at == '\0') return path;
    } else {
      component += *at;
    }
  }
}

bool MailslotWriter::Open(const char* name) {
  const std::string path = MailslotPath(name);
  sockaddr_un address = {};
  // `>=` keeps room for the terminating NUL, which the copy below includes.
  if (path.empty() || path.size() >= sizeof address.sun_path) {
    SetLastError(kErrorInvalidName);
    return false;
  }
  socket_.reset(socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  if (!socket_) {
    SetLastErrorFromErrno(errno);
    return false;
  }
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  // On a datagram socket this sends nothing: it fixes the peer for the later sends, and fails when
  // no socket is bound at the path.
  if (connect(socket_.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    SetLastErrorFromErrno(errno);
    socket_.reset();
    return false;
  }
  return true;
}

bool MailslotWriter::Write(const void* bytes, size_t length) {
  if (!socket_) {
    SetLastError(kErrorInvalidHandle);
    return false;
  }
  const ssize_t sent = send(socket_.get(), bytes, length, MSG_DONTWAIT | MSG_NOSIGNAL);
  if (sent < 0) {
    // A full queue: the reader is there but busy.
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      SetLastError(kErrorBusy);
    } else {
      SetLastErrorFromErrno(errno);
    }
    return false;
  }
  if (static_cast<size_t>(sent) != length) {
    SetLastErrorFromErrno(EMSGSIZE);
    return false;
  }
  return true;
}

}  // namespace platform
