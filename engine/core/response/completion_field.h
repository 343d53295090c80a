// The completion field of a request's line in the request log: what the
// request answered, written over the line's "???        -       "
// placeholder when the request ends (the "s" after it stays as the unit).
#pragma once

#include "engine/foundation/text/gstr.h"

namespace request_log {

// The transfer mark: ' ' plain, 'c' compressed, '=' keep-alive, 'z' both;
// with chunked encoding '-', '/', '+', '%' in the same order; '.' for output
// that was aborted (the client went away, the headers were refused).
char TransferLetter(bool chunked, bool keep_alive, bool gzip, bool aborted);

// "%3d%2s %6ld%c%6.*lf": status, "/level" when the level is above 0, bytes
// sent, the transfer mark and the elapsed seconds with 3 decimals below
// 10 s, 2 below 100 s, 1 below 1000 s and none after. 19 characters while
// the values fit; wider values push the rest of the line.
GStr CompletionField(int status, int error_level, long bytes_sent, char transfer, double elapsed_ms);

}  // namespace request_log
