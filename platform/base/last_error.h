// The thread-local "last error" in Win32 numbers.
//
// Messages, branches and stored texts of the system name Windows error codes
// (2, 5, 80, 183, 1460...). Every platform call that fails records its errno
// here, translated, so callers above the platform layer see one numbering.
#pragma once

#include <cstdint>

namespace platform {

// Win32 codes that the platform layer produces or that callers test for.
enum Win32Error : uint32_t {
  kErrorSuccess = 0,
  kErrorInvalidFunction = 1,
  kErrorFileNotFound = 2,
  kErrorPathNotFound = 3,
  kErrorTooManyOpenFiles = 4,
  kErrorAccessDenied = 5,
  kErrorInvalidHandle = 6,
  kErrorNotEnoughMemory = 8,
  kErrorOutOfMemory = 14,
  kErrorNotSameDevice = 17,
  kErrorNoMoreFiles = 18,
  kErrorWriteProtect = 19,
  kErrorNotReady = 21,
  kErrorSharingViolation = 32,
  kErrorLockViolation = 33,
  kErrorHandleEof = 38,
  kErrorNotSupported = 50,
  kErrorBadNetPath = 53,
  kErrorBadNetName = 67,
  kErrorFileExists = 80,
  kErrorAlreadyAssigned = 85,
  kErrorInvalidParameter = 87,
  kErrorBrokenPipe = 109,
  kErrorDiskFull = 112,
  kErrorInsufficientBuffer = 122,
  kErrorInvalidName = 123,
  kErrorDirNotEmpty = 145,
  kErrorBusy = 170,
  kErrorAlreadyExists = 183,
  kErrorFilenameExcedRange = 206,
  kErrorMoreData = 234,
  kErrorWaitTimeout = 258,
  kErrorNotOwner = 288,
  kErrorTooManyPosts = 298,
  kErrorNoMoreItems = 259,
  kErrorNoUnicodeTranslation = 1113,
  kErrorOperationAborted = 995,
  kErrorIoPending = 997,
  kErrorUnrecognizedVolume = 1005,
  kErrorNoToken = 1008,
  kErrorServiceDoesNotExist = 1060,
  kErrorCancelled = 1223,
  kErrorPrivilegeNotHeld = 1314,
  kErrorNoLogonServers = 1311,
  kErrorLogonFailure = 1326,
  kErrorAccountRestriction = 1327,
  kErrorPasswordExpired = 1330,
  kErrorNoneMapped = 1332,
  kErrorInternalError = 1359,
  kErrorTimeout = 1460,
  kErrorAccountExpired = 1793,
  kErrorPasswordMustChange = 1907,
  kErrorConnectionRefused = 1225,
  kErrorNotConnected = 2250,
  kErrorDeviceInUse = 2404,
};

uint32_t GetLastError() noexcept;
void SetLastError(uint32_t code) noexcept;

// The Win32 code that stands for an errno value; unknown values map to
// ERROR_INVALID_FUNCTION's neighbour ERROR_GEN_FAILURE (31).
uint32_t Win32ErrorFromErrno(int err) noexcept;

// SetLastError(Win32ErrorFromErrno(err)).
void SetLastErrorFromErrno(int err) noexcept;

}  // namespace platform
