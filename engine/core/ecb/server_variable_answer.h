// How a host answers GetServerVariable for a value it has: the value and
// its NUL copied with *size set to their length, or, when the buffer is too
// small, FALSE with HSE_ERROR_INSUFFICIENT_BUFFER and *size set to the size
// needed, so that the engine asks again with that much.
#pragma once

#include <cstring>
#include <string>

#include "engine/core/ecb/extension_control_block.h"
#include "platform/last_error.h"

inline BOOL AnswerServerVariable(const std::string& value, LPVOID buffer, LPDWORD size) {
  const auto needed = static_cast<DWORD>(value.size() + 1);
  if (*size < needed) {
    *size = needed;
    platform::SetLastError(HSE_ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(buffer, value.c_str(), needed);
  *size = needed;
  return 1;
}
