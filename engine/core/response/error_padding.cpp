/*
 * Lengthens short error bodies with blank lines: at 500 bytes, one 64-byte line in a plain buffer
 * suffices.
 */
#include "engine/core/response/error_padding.h"

#include <zlib.h>

#include <cstring>

void PadErrorBody(GDataBuffer& buffer, int64_t sent) {
  char line[kErrorPaddingLine];
  std::memset(line, ' ', sizeof line - 1);
  line[sizeof line - 1] = '\n';
  while (sent + buffer.GetLength() <= kErrorPaddingLimit) buffer.Write(line, sizeof line, Z_SYNC_FLUSH);
}
