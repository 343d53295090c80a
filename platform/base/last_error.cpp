/*
 * Holds a per-thread Win32 code and turns errno values into such codes through one switch. A
 * failing call passes its errno to SetLastErrorFromErrno, which translates and stores it;
 * GetLastError on the same thread then reads it back. Reading doesn't clear the code, so it stays
 * until the next store.
 */
#include "platform/base/last_error.h"

#include <cerrno>

namespace platform {
namespace {
thread_local uint32_t t_last_error = kErrorSuccess;
constexpr uint32_t kErrorGenFailure = 31;
}  // namespace

uint32_t GetLastError() noexcept { return t_last_error; }

void SetLastError(uint32_t code) noexcept { t_last_error = code; }

uint32_t Win32ErrorFromErrno(int err) noexcept {
  // Several errno values may share one code, so the mapping can't be reversed. A second name for a
  // value already listed can't be added: on Linux EAGAIN equals EWOULDBLOCK, and a duplicate case
  // doesn't compile.
  switch (err) {
    // Errno 0 gives success, thus SetLastErrorFromErrno(0) resets the stored code.
    case 0: return kErrorSuccess;
    case ENOENT: return kErrorFileNotFound;
    case ENOTDIR: return kErrorPathNotFound;
    case ELOOP: return kErrorPathNotFound;
    case EMFILE:
    case ENFILE: return kErrorTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EISDIR: return kErrorAccessDenied;  // what Windows answers when a directory is opened as a file
    case EBADF: return kErrorInvalidHandle;
    case ENOMEM: return kErrorNotEnoughMemory;
    case EXDEV: return kErrorNotSameDevice;
    case EROFS: return kErrorWriteProtect;
    case ENODEV:
    case ENXIO:
    case ENOMEDIUM: return kErrorNotReady;
    case ETXTBSY:
    case EWOULDBLOCK: return kErrorSharingViolation;
    case EOPNOTSUPP:
    case ENOSYS: return kErrorNotSupported;
    case EHOSTDOWN:
    case EHOSTUNREACH:
    case ENETUNREACH: return kErrorBadNetPath;
    case EEXIST: return kErrorFileExists;
    case EINVAL: return kErrorInvalidParameter;
    case EPIPE: return kErrorBrokenPipe;
    case ENOSPC:
    case EDQUOT: return kErrorDiskFull;
    case ERANGE: return kErrorInsufficientBuffer;
    case ENAMETOOLONG: return kErrorFilenameExcedRange;
    case ENOTEMPTY: return kErrorDirNotEmpty;
    case EBUSY: return kErrorBusy;
    case EILSEQ: return kErrorNoUnicodeTranslation;
    case ECANCELED: return kErrorOperationAborted;
    case ETIMEDOUT: return kErrorTimeout;
    case ECONNREFUSED: return kErrorConnectionRefused;
    case ENOTCONN: return kErrorNotConnected;
    default: return kErrorGenFailure;
  }
}

void SetLastErrorFromErrno(int err) noexcept { SetLastError(Win32ErrorFromErrno(err)); }

}  // namespace platform
