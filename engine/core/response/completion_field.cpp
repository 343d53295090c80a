/*
 * Builds the fixed-width summary of a finished request; TransferLetter picks its mark from tables
 * indexed by keep-alive, then gzip.
 */
#include "engine/core/response/completion_field.h"

#include <string>

#include "engine/foundation/text/aligned_fields.h"

namespace request_log {

char TransferLetter(bool chunked, bool keep_alive, bool gzip, bool aborted) {
  if (aborted) return '.';
  static constexpr char kPlain[2][2] = {{' ', 'c'}, {'=', 'z'}};
  static constexpr char kChunked[2][2] = {{'-', '/'}, {'+', '%'}};
  return (chunked ? kChunked : kPlain)[keep_alive ? 1 : 0][gzip ? 1 : 0];
}

// Fewer decimals as the time grows keep the seconds within six columns. Status 200, level 0, 1234
// bytes, 'c' and 1500 ms give "200     1234c 1.500".
GStr CompletionField(int status, int error_level, long bytes_sent, char transfer, double elapsed_ms) {
  const double seconds = elapsed_ms / 1000.0;
  const int decimals = seconds < 10 ? 3 : seconds < 100 ? 2 : seconds < 1000 ? 1 : 0;
  std::string field;
  AppendNumber(field, status, 3);
  std::string level;
  if (error_level > 0) {
    level = "/";
    AppendNumber(level, error_level, 0);
  }
  AppendRightAligned(field, level, 2);
  field += ' ';
  AppendNumber(field, bytes_sent, 6);
  field += transfer;
  AppendFixed(field, seconds, decimals, 6);
  return GStr(std::string_view(field));
}

}  // namespace request_log
