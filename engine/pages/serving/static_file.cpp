// A static file served as the request's answer or inside a page.
#include "engine/core/global/gglobal.h"
#include "engine/core/request/ghttp_request.h"
#include "engine/core/response/response_headers.h"
#include "engine/core/stats/gprofile_timer.h"
#include "engine/core/thread/gthread.h"
#include "engine/foundation/hooks/trace_hooks.h"
#include "engine/foundation/time/http_date.h"
#include "engine/objects/cache/cache_environment.h"
#include "engine/pages/rawfiles/graw_file.h"
#include "engine/pages/serving/client_cache.h"
#include "engine/pages/serving/entity_tag_match.h"
#include "engine/pages/serving/url_resource.h"

namespace {

// 12 hours (43200 / 3600).
constexpr int64_t kClientCacheSeconds = 43200;

// Runs before the 304 decision in ServeRaw, so a 304 answer carries the same caching headers as a
// full one.
void SetCachingHeaders(GHttpRequest& request, GRawFile& file) {
  // With the parameter set, the copy is stale at once by both headers, so a cache has to ask again
  // before reusing it; the tag below lets that question end in a 304.
  if (request.GetParamInt("expire_static_files") != 0) {
    request.SetHeader(GStr("Expires"), GStr("Thu, 01 Jan 1970 00:00:00 GMT"));
    request.SetHeader(GStr("Cache-Control"), GStr("public, max-age=0"));
  } else {
    // Both headers state the same lifetime, one as a date and one in seconds; they share the
    // constant so that they can't drift apart.
    request.SetHeader(GStr("Expires"), response_headers::HttpDateText(CacheEnv().Now() + kClientCacheSeconds));
    request.SetHeader(GStr("Cache-Control"), GStr::Format("public, max-age=%lld",
                                                           static_cast<long long>(kClientCacheSeconds)));
  }
  const GStr etags = file.GetETags();
  if (!etags.IsEmpty()) request.SetHeader(GStr("ETag"), etags);
}

// Whether the client's copy is the file's current version.
bool ClientHoldsFile(GHttpRequest& request, GRawFile& file) {
  const GStr etags = file.GetETags();
  GStr header;
  if (!etags.IsEmpty() && request.GetHeader("If-None-Match", header)) {
    TraceLine("Matching If-None-Match %s against server etags %s", header.c_str(), etags.c_str());
    GStr matched;
    // The tag decides alone: when it does not match, the date below is not consulted, even if it
    // would.
    return MatchIfNoneMatch(header, etags, matched);
  }
  if (!request.GetHeader("If-Modified-Since", header)) return false;
  const int64_t date = ParseHttpDate(header.c_str());
  // Equality rather than "not older than": a file replaced by a copy with an earlier time is still
  // sent again.
  return date > 0 && date == file.GetFileTime();
}

}  // namespace

void UrlResource::ServeRaw() {
  const TraceScope trace("GUrlResource::ServeRaw");
  const refptr<GRawFile> file = GRawFile::Find(path_, physical_file_.IsEmpty() ? nullptr : physical_file_.c_str());
  if (!file || file->IsNotFound()) {
    ErrNotFound(file.get());
    return;
  }
  file->RethrowException();
  // Keeps a reference in the resource, so the file outlives the local pointer.
  object_ = refptr<GCacheObj>(file.get());
  // An included file is only part of another answer, so it must neither set that answer's headers
  // nor end it with a 304.
  if (!included_) {
    const bool refresh = IsBrowserRefresh(request_);
    SetCachingHeaders(request_, *file);
    // A browser refresh skips the comparison and gets the full file, even when the client's copy
    // is current.
    if (!refresh && ClientHoldsFile(request_, *file)) {
      request_.HttpOK("304 Not Modified");
      GGlobal::Current()->GetProfile().AddCacheHit();
      file->AddCacheHit();
      return;
    }
  }
  GThread* thread = request_.GetThread();
  // If the thread is generating a cached object, that object is recorded as a user of this file.
  // Having no thread, no generator or a generator of another class is fine and records nothing.
  if (auto* generator = thread ? dynamic_cast<CachedObject*>(thread->GetGenerator()) : nullptr) {
    file->AddUser(generator);
  }
  // Stays alive until the method returns, so it covers the whole Run call.
  GProfileTimer timer(file.get(), nullptr);
  file->Run(request_, included_);
}
