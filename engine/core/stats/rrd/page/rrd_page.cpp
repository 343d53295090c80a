/*
 * Answers a statistics path with either the index HTML or a PNG drawn while the request waits.
 * ShowRrdPage lets RouteRrdPage choose the branch; for an image the name is parsed, the graph is
 * drawn into memory, and only then are headers set and bytes written. A bad name or a failed
 * drawing therefore leaves as an exception before a success answer has begun.
 */
#include "engine/core/stats/rrd/page/rrd_page.h"

#include <algorithm>

#include "engine/core/global/gglobal.h"
#include "engine/core/input_option/input_option.h"
#include "engine/core/request/ghttp_request.h"
#include "engine/core/response/response_headers.h"
#include "engine/core/stats/rrd/rrd_graph.h"
#include "engine/core/stats/rrd/rrd_index_page.h"
#include "engine/core/stats/rrd/rrd_page_route.h"
#include "engine/foundation/errors/gfatalexc.h"
#include "engine/foundation/hooks/trace_hooks.h"
#include "platform/time/clock.h"

namespace {

// The image goes out in pieces of this size.
constexpr int kPieceBytes = 1024;

[[noreturn]] void RaiseNotFound(GHttpRequest& request, const GStr& description) {
  refptr<GErrMsg> error = new GErrMsg('H', 15);
  error->SetAttr("url", request.GetURL(false).c_str());
  error->SetAttr("description", description.c_str());
  throw new GHttpExc(error.get());
}

void ShowIndex(GHttpRequest& request) {
  request.HttpOK("200 OK", "Content-Type: text/html");
  request.WriteString(RrdIndexPage(request.GetScriptName(), InputOption(request, "s")));
}

// Last-Modified is the moment of sending and Expires lies in the past, so a cache has to treat its
// copy as stale.
void SendPng(GHttpRequest& request, const GStr& png) {
  const int64_t now = platform::Now();
  request.SetHeader("Content-Type", "image/png");
  request.SetHeader("Content-Length", GStr::Format("%d", png.GetLength()));
  request.SetHeader("Last-Modified", response_headers::HttpDateText(now));
  request.SetHeader("Expires", "Thu, 01 Jan 1970 00:00:00 GMT");
  request.HttpOK("200 OK");
  // The last piece is whatever remains: 2500 bytes go out as 1024, 1024 and 452.
  for (int sent = 0; sent < png.GetLength(); sent += kPieceBytes) {
    const int piece = std::min(kPieceBytes, png.GetLength() - sent);
    if (!request.Write(png.c_str() + sent, piece, false, false, true)) return;  // the client left
  }
}

void ShowImage(GHttpRequest& request, const GStr& name) {
  RrdImage image;
  // The parser's text is both the failure flag and the 404 description; past this line `image`
  // holds a listed graph and span.
  if (const char* refusal = ParseRrdImageName(name, &image)) RaiseNotFound(request, refusal);
  const RrdPng png = DrawRrdGraph(RrdToolOf(GGlobal::Current()->GetSettings()), image, platform::Now());
  if (!png.error.IsEmpty()) RaiseNotFound(request, png.error);
  SendPng(request, png.bytes);
}

}  // namespace

void ShowRrdPage(GHttpRequest& request, std::string_view rest) {
  TraceScope trace("RRDStats::Display");
  const RrdPageRoute route = RouteRrdPage(GStr(rest));
  switch (route.kind) {
    case RrdPageRoute::kIndex:
      ShowIndex(request);
      return;
    case RrdPageRoute::kImage:
      ShowImage(request, route.name);
      return;
    case RrdPageRoute::kInvalid:
      RaiseNotFound(request, "Invalid path!");
  }
}
