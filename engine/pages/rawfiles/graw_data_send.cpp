// Sending a static file's bytes: the caching headers, the variant, pieces.
#include <algorithm>
#include <cinttypes>

#include "engine/core/request/ghttp_request.h"
#include "engine/core/response/response_headers.h"
#include "engine/foundation/hooks/trace_hooks.h"
#include "engine/objects/cache/cache_environment.h"
#include "engine/pages/rawfiles/graw_data.h"

namespace {

constexpr char kLongAgo[] = "Thu, 01 Jan 1970 00:00:00 GMT";
constexpr int64_t kExpirySeconds = 86400;

// The first five characters must be exactly "text/", in lower case; a shorter content type just
// compares unequal, as substr clips at the end.
bool IsTextType(const GStr& content_type) { return content_type.view().substr(0, 5) == "text/"; }

}  // namespace

// Besides answering, it sets the two headers that go with the gzip variant, so Run must send the
// compressed bytes whenever this returns true.
bool GRawData::ChooseCompressed(GHttpRequest& request, const SendFacts& facts) const {
  if (!IsTextType(facts.content_type)) return false;
  ResponseOutput& output = request.GetOutput();
  if (output.GetCompression() != 0 || request.GetParamInt("disable_compression") != 0) {
    output.SetCompression(-1);
    return false;
  }
  GStr accepted;
  // A negative compressed length means that no variant is held. The test for an empty file also
  // keeps the percentage below from dividing by zero.
  if (compressed_length_ < 0 || length_ == 0 || !request.GetHeader("Accept-Encoding", accepted) ||
      !response_headers::AcceptsGzip(accepted)) {
    return false;
  }
  TraceLine("Sending gzipped variant (%.0lf%% of original)",
            100.0 * static_cast<double>(compressed_length_) / static_cast<double>(length_));
  request.SetHeader(GStr("Content-Encoding"), GStr("gzip"));
  request.SetHeader(GStr("Vary"), GStr("Accept-Encoding, User-Agent"));
  return true;
}

GRawData::Sent GRawData::Run(GHttpRequest& request, const SendFacts& facts) const {
  const TraceScope trace("GRawData::Run");
  bool compressed = false;
  // Included files set no headers and go out plain, since their bytes land inside another page's
  // output.
  if (!facts.included) {
    const GStr modified = response_headers::HttpDateText(facts.modified);
    const bool expire_now = request.GetParamInt("expire_static_files") != 0;
    request.SetHeader(GStr("Expires"),
                      expire_now ? GStr(kLongAgo) : response_headers::HttpDateText(CacheEnv().Now() + kExpirySeconds));
    // Must come before Content-Length, whose value depends on the variant chosen here.
    compressed = ChooseCompressed(request, facts);
    request.SetHeader(GStr("Content-Type"), facts.content_type);
    request.SetHeader(GStr("Content-Length"),
                      GStr::Format("%" PRId64, compressed ? compressed_length_ : length_));
    request.SetHeader(GStr("Last-Modified"), modified);
    request.HttpOK("200 OK");
  }
  const char* bytes = compressed ? compressed_.get() : bytes_.get();
  Sent sent;
  sent.length = compressed ? compressed_length_ : length_;
  // Ends early when the request is no longer active or a write fails; written then stays below
  // length. The last piece is what remains, so a file of two and a half pieces takes three writes.
  while (sent.written < sent.length && request.IsActive()) {
    const int piece = static_cast<int>(std::min<int64_t>(kPieceSize, sent.length - sent.written));
    if (!request.Write(bytes + sent.written, piece, false, true, true)) break;
    sent.written += piece;
  }
  // The request's count shows the file's full size.
  if (compressed) request.GetOutput().AddBytesGenerated(static_cast<uint64_t>(length_ - compressed_length_));
  return sent;
}
