/*
 * Opens a regular file for reading and asks for a write lease, which the kernel grants only while
 * the file is open nowhere else. A move leaves the source with fd_ at -1, so each descriptor is
 * closed by one owner.
 */
#include "platform/exclusive_open.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <mutex>
#include <utility>

#include "platform/last_error.h"

namespace platform {
namespace {

// The kernel sends SIGIO when another process opens the leased file, and its default action would
// end this process.
void IgnoreLeaseBreakSignal() {
  static std::once_flag once;
  std::call_once(once, [] { signal(SIGIO, SIG_IGN); });
}

}  // namespace

ExclusiveFile::ExclusiveFile(ExclusiveFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), leased_(std::exchange(other.leased_, false)) {}

ExclusiveFile& ExclusiveFile::operator=(ExclusiveFile&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = std::exchange(other.fd_, -1);
    leased_ = std::exchange(other.leased_, false);
  }
  return *this;
}

ExclusiveFile::~ExclusiveFile() { Close(); }

bool ExclusiveFile::Open(const char* path) {
  Close();
  IgnoreLeaseBreakSignal();
  // With O_NONBLOCK the open does not hang on a FIFO or on another process's lease.
  int fd = open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    SetLastErrorFromErrno(errno);
    return false;
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    SetLastError(kErrorAccessDenied);
    return false;
  }
  bool leased = fcntl(fd, F_SETLEASE, F_WRLCK) == 0;
  // EAGAIN means the file is open elsewhere. After any other refusal, such as a file system
  // without leases, Open still succeeds, with leased_ false.
  if (!leased && errno == EAGAIN) {
    close(fd);
    SetLastError(kErrorSharingViolation);
    return false;
  }
  // Reads of a regular file never block; clear the flag for plain semantics.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  fd_ = fd;
  leased_ = leased;
  return true;
}

void ExclusiveFile::Close() {
  if (fd_ < 0) return;
  if (leased_) fcntl(fd_, F_SETLEASE, F_UNLCK);
  close(fd_);
  fd_ = -1;
  leased_ = false;
}

}  // namespace platform
