#include "engine/core/response/completion_field.h"

namespace request_log {

char TransferLetter(bool chunked, bool keep_alive, bool gzip, bool aborted) {
  if (aborted) return '.';
  static constexpr char kPlain[2][2] = {{' ', 'c'}, {'=', 'z'}};
  static constexpr char kChunked[2][2] = {{'-', '/'}, {'+', '%'}};
  return (chunked ? kChunked : kPlain)[keep_alive ? 1 : 0][gzip ? 1 : 0];
}

GStr CompletionField(int status, int error_level, long bytes_sent, char transfer, double elapsed_ms) {
  const double seconds = elapsed_ms / 1000.0;
  const int decimals = seconds < 10 ? 3 : seconds < 100 ? 2 : seconds < 1000 ? 1 : 0;
  const GStr level = error_level > 0 ? GStr::Format("/%d", error_level) : GStr();
  return GStr::Format("%3d%2s %6ld%c%6.*f", status, level.c_str(), bytes_sent, transfer, decimals, seconds);
}

}  // namespace request_log
