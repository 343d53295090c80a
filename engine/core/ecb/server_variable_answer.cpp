/*
 * Answers one variable by checking the size pointer, then the length, then the room, so the buffer
 * is written only when everything fits.
 */
#include "engine/core/ecb/server_variable_answer.h"

#include <cstring>
#include <limits>

#include "platform/base/last_error.h"

BOOL AnswerServerVariable(std::string_view value, LPVOID buffer, LPDWORD size) {
  if (size == nullptr) {
    platform::SetLastError(HSE_ERROR_INVALID_PARAMETER);
    return 0;
  }
  // The NUL adds one byte, so a length of 4294967295 would wrap `needed` to 0.
  if (value.size() >= std::numeric_limits<DWORD>::max()) {
    platform::SetLastError(HSE_ERROR_INVALID_PARAMETER);
    return 0;
  }
  const DWORD needed = static_cast<DWORD>(value.size() + 1);
  // "GET" needs 4 bytes.
  if (buffer == nullptr || *size < needed) {
    *size = needed;
    platform::SetLastError(HSE_ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(buffer, value.data(), value.size());
  static_cast<char*>(buffer)[value.size()] = '\0';
  *size = needed;
  return 1;
}
