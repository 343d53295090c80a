/*
 * Decides whether a request can be answered from the copy the client holds, in two questions asked
 * in order: first whether the method, the refresh headers and the state of the cached objects
 * allow it, then whether the client's tag or date matches the generator. Neither sends the answer,
 * but both can change the request: the first may switch its entity tags off, the second sets the
 * ETag header when a tag matches.
 */
#include "engine/pages/serving/client_cache.h"

#include <strings.h>

#include <ctime>

#include "engine/core/request/ghttp_request.h"
#include "engine/foundation/hooks/trace_hooks.h"
#include "engine/foundation/time/http_date.h"
#include "engine/objects/cache/cached_object.h"
#include "engine/pages/serving/entity_tag_match.h"

bool IsBrowserRefresh(GHttpRequest& request) {
  GStr value;
  if (!request.GetHeader("Cache-Control", value) && !request.GetHeader("Pragma", value)) return false;
  if (strcasecmp(value.c_str(), "no-cache") != 0) return false;
  TraceLine("Browser refresh requested");
  return true;
}

namespace {

bool IsReusable(const CachedObject& object) {
  return object.GetLoadState() == GCacheObj::kCacheable && !object.IsExpired();
}

GStr LocalTimeText(int64_t seconds) {
  const time_t time = static_cast<time_t>(seconds);
  struct tm local {};
  localtime_r(&time, &local);
  char text[64];
  strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S localtime", &local);
  return GStr(text);
}

bool IsModifiedSince(GHttpRequest& request, CachedObject& generator, const GStr& since) {
  TraceLine("Conditional GET, lastmod = '%s', generator->Modified() = '%s'", since.c_str(),
            LocalTimeText(generator.GetChangedTime()).c_str());
  const int64_t date = ParseHttpDate(since.c_str());
  // A date that comes out as zero or less counts as modified. Equal times count as unmodified:
  // with a change at 1000, a date of 1000 passes this test and 999 does not.
  if (date <= 0 || date < generator.GetChangedTime()) return true;
  GSession* session = request.GetSession();
  return session && !session->GetId().empty() && date < session->GetCreated();
}

}  // namespace

bool MayAnswerFromClientCache(GHttpRequest& request, CachedObject& model, CachedObject* page) {
  const bool plain_method = request.GetMethod() == "GET" || request.GetMethod() == "HEAD";
  if (model.GetLoadState() == GCacheObj::kNotCacheable || (page && page->GetLoadState() != GCacheObj::kNotCacheable) ||
      !plain_method) {
    // Done before the refresh test, so it holds even when that returns early.
    request.GetOutput().SwitchETagOff();
  }
  if (IsBrowserRefresh(request)) return false;
  return IsReusable(model) && (!page || IsReusable(*page)) && plain_method;
}

bool ClientCopyIsCurrent(GHttpRequest& request, CachedObject& generator) {
  GStr header;
  const GStr served = generator.GetETags();
  if (!served.IsEmpty() && request.GetHeader("If-None-Match", header)) {
    TraceLine("Testing If-None-Match %s against server etags %s", header.c_str(), served.c_str());
    GStr matched;
    // A tag mismatch is final: If-Modified-Since is not consulted, as its whole-second dates could
    // miss a second change within the same second.
    if (!MatchIfNoneMatch(header, served, matched)) return false;
    request.SetHeader(GStr("ETag"), matched);
    return true;
  }
  if (request.GetHeader("If-Modified-Since", header)) return !IsModifiedSince(request, generator, header);
  return false;
}
