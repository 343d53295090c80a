// How a host hands a server variable to an extension: the text and its NUL in
// the caller's buffer, or the size the caller must offer, so that the engine
// asks again with that much.
#pragma once

#include <string_view>

#include "engine/core/ecb/extension_control_block.h"

// Copies `value` and a NUL into `buffer` of *size bytes and sets *size to the
// bytes copied; TRUE. FALSE with the last error 122 and *size the bytes
// needed when the buffer is too small (or null), and with 87 without `size`.
BOOL AnswerServerVariable(std::string_view value, LPVOID buffer, LPDWORD size);
