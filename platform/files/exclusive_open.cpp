#include "platform/files/exclusive_open.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <mutex>
#include <utility>

#include "platform/base/last_error.h"

namespace platform {
namespace {

void IgnoreLeaseBreakSignal() {
  static std::once_flag once;
  std::call_once(once, [] { signal(SIGIO, SIG_IGN); });
}

}  // namespace

ExclusiveFile::ExclusiveFile(ExclusiveFile&& other) noexcept
    : fd_(std::move(other.fd_)), leased_(std::exchange(other.leased_, false)), status_(other.status_) {}

ExclusiveFile& ExclusiveFile::operator=(ExclusiveFile&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = std::move(other.fd_);
    leased_ = std::exchange(other.leased_, false);
    status_ = other.status_;
  }
  return *this;
}

ExclusiveFile::~ExclusiveFile() { Close(); }

bool ExclusiveFile::Open(const char* path) {
  Close();
  IgnoreLeaseBreakSignal();
  UniqueFd fd(open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!fd) {
    SetLastErrorFromErrno(errno);
    return false;
  }
  // Leases exist for regular files only, so the type is checked after the
  // lease: the one status taken is then the one the lease protects.
  bool leased = fcntl(fd.get(), F_SETLEASE, F_WRLCK) == 0;
  if (!leased && errno == EAGAIN) {
    SetLastError(kErrorSharingViolation);
    return false;
  }
  struct stat st;
  if (fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
    SetLastError(kErrorAccessDenied);
    return false;
  }
  // Reads of a regular file never block; clear the flag for plain semantics.
  fcntl(fd.get(), F_SETFL, fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
  fd_ = std::move(fd);
  leased_ = leased;
  status_ = st;
  return true;
}

void ExclusiveFile::Close() {
  if (!fd_) return;
  if (leased_) fcntl(fd_.get(), F_SETLEASE, F_UNLCK);
  fd_.reset();
  leased_ = false;
}

}  // namespace platform
