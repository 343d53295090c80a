// The response headers the output decides itself: the defaults of a new
// status, the choice to compress, the last touches before sending, and the
// entity tag.
#pragma once

#include <cstdint>

#include "engine/foundation/codecs/gmd5.h"
#include "engine/foundation/headers/gheader_list.h"
#include "engine/foundation/text/gstr.h"

namespace response_headers {

// Text types, "application/json" and "application/javascript".
bool IsCompressibleType(const GStr& content_type);
// A compressible "Content-Type" and neither a length nor an encoding set by
// the page.
bool WantsCompression(const GHeaderList& headers);
// The request's "Accept-Encoding" value names gzip.
bool AcceptsGzip(const GStr& accept_encoding);

// The defaults of a new status, each only where the page has not set (or
// removed) the header: "Content-Type" text/html; "Last-Modified" `now` when
// `page_loaded`; "Expires" in the past with "Cache-Control" private.
void AddDefaults(GHeaderList& headers, bool page_loaded, int64_t now);
// Before the headers go: a text type gets the `charset` (when not empty and
// none is named); a 304 loses the headers of a body.
void FinishForSending(GHeaderList& headers, int status, const GStr& charset);

// "Sun, 06 Nov 1994 08:49:37 GMT" of a time value (seconds since 1970 UTC).
GStr HttpDateText(int64_t seconds);
// The entity tag of the body digested so far: its MD5 in hex, in quotes.
GStr QuotedETag(GMD5& body_digest);

}  // namespace response_headers
