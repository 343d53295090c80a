/*
 * Draws an image from request parameters and answers with it, or with 304 when the client's copy
 * still holds. The two checks differ in cost: the date is compared before anything is drawn, the
 * entity tag only after Create, because the tag is the MD5 of the finished image. The type from
 * the path and the parameters must be in the bitmap's fields before Create. The flag for a fresh
 * copy is settled first, since it switches off both checks and also picks the caching headers.
 */
#include "engine/core/autoimage/auto_image.h"

#include <strings.h>

#include <memory>

#include "engine/core/autoimage/auto_image_parameters.h"
#include "engine/core/global/gglobal.h"
#include "engine/core/pagelayer/page_layer.h"
#include "engine/core/request/ghttp_request.h"
#include "engine/foundation/codecs/gmd5.h"
#include "engine/foundation/codecs/markup_escapes.h"
#include "engine/foundation/errors/gfatalexc.h"
#include "engine/foundation/errors/glog.h"
#include "engine/foundation/hooks/trace_hooks.h"
#include "engine/foundation/text/log_safe.h"
#include "engine/foundation/time/http_date.h"
#include "engine/values/scopes/gscope.h"

namespace {

// The last second a signed 32-bit time value can hold.
constexpr char kFarFuture[] = "Tue, 19 Jan 2038 03:14:07 GMT";
constexpr char kLongAgo[] = "Thu, 01 Jan 1970 00:00:00 GMT";

// The engine module's modification time, as the generator reports it and
// as a time value; the same for every image of the process.
struct ImageTime {
  // Sent to clients unchanged as Last-Modified.
  GStr text;
  // Compared with the parsed date of If-Modified-Since, so two spellings of one moment can match.
  int64_t time;
};

// The static is filled by the first call, and the language makes concurrent first calls wait for
// it. Later calls do not look at their bitmap.
const ImageTime& TheImageTime(GBitMap& bitmap) {
  static const ImageTime image_time = [&bitmap] {
    GStr text = bitmap.GetLastModified();
    // Parsed before the text is moved into the result, which leaves `text` without a dependable
    // value.
    const int64_t time = ParseHttpDate(text.c_str());
    return ImageTime{std::move(text), time};
  }();
  return image_time;
}

// Throws in every case, which lets callers go on without a return or break. A null `description`
// leaves that attribute unset.
[[noreturn]] void RaiseHttpError(int number, const char* attribute, GStr value, const char* description) {
  HtmlEscape(value);
  refptr<GErrMsg> error = new GErrMsg('H', number);
  error->SetAttr(attribute, value.c_str());
  if (description) error->SetAttr("description", description);
  throw new GHttpExc(error.get());
}

// A missing header gives an empty text, so callers cannot tell it from an empty one.
GStr HeaderOf(GHttpRequest& request, const char* name) {
  GStr value;
  return request.GetHeader(name, value) ? value : GStr();
}

// The client asked for a fresh copy.
bool WantsRefresh(GHttpRequest& request) {
  GStr control;
  if (!request.GetHeader("Cache-Control", control)) request.GetHeader("Pragma", control);
  return strcasecmp(control.c_str(), "no-cache") == 0;
}

void ApplyParameters(GHttpRequest& request, GScope& parameters, AutoImageFields& fields) {
  GScopeGuard pushed(request.GetScopeStack(), &parameters);
  for (refptr<GVarNode> node = parameters.FirstVariable(); node; node = parameters.NextVariable()) {
    const ZenItem empty;
    // A variable without an item is applied as an empty value; `empty` is declared outside the
    // expression so that the reference stays valid.
    const ZenItem& value = node->GetItem() ? *node->GetItem() : empty;
    switch (ApplyAutoImageParameter(fields, node->GetName().c_str(), value)) {
      case AutoImageParameter::kApplied: break;
      case AutoImageParameter::kUnknown:
        GLog::AppendError(GStr::Format("Unknown autoimage parameter: %s=%s", LogSafe(node->GetName()).c_str(),
                                       LogSafe(GStr(value.GetString())).c_str()));
        break;
      case AutoImageParameter::kOutside: RaiseHttpError(25, "path", GStr(value.GetString()), nullptr);
    }
  }
}

void AnswerNotModified(GHttpRequest& request) { request.HttpOK("304 Not Modified"); }

}  // namespace

void ViewAutoImage(GHttpRequest& request, std::string_view name_part, bool included) {
  TraceScope trace("GAction::ViewAutoImage");
  std::unique_ptr<GBitMap> bitmap = Pages().MakeBitMap();
  if (!bitmap) RaiseHttpError(15, "url", request.GetPathInfo(), "No autoimage generator");
  // Starts from the application's setting; the client's wish below can switch it on but not off.
  bool expire = request.GetParamInt("expire_autoimages") != 0;
  const ImageTime& image_time = TheImageTime(*bitmap);

  if (WantsRefresh(request)) {
    TraceLine("Browser refresh requested");
    expire = true;
  } else if (GStr since = HeaderOf(request, "If-Modified-Since"); !since.IsEmpty() && !expire && !included) {
    TraceLine("Conditional GET, lastmod = '%s', autoimage modified '%s'", since.c_str(), image_time.text.c_str());
    // Tested for equality, not for age: a date later than the image time also leads to a full
    // answer.
    if (ParseHttpDate(since.c_str()) == image_time.time) {
      AnswerNotModified(request);
      // This 304 counts as a cache hit; the one by entity tag does not, as the image has been
      // drawn by then.
      if (GGlobal* global = GGlobal::Current()) global->GetProfile().AddCacheHit();
      return;
    }
  }

  // "/button" gives the type "button", while an empty rest or "/" keeps the default. Set before
  // the parameters, so a "type" or "category" among them overrides it.
  if (name_part.size() > 1) bitmap->fields.type = GStr(name_part.substr(1));
  if (included) {
    if (GScope* input = request.FindScope("input", nullptr)) ApplyParameters(request, *input, bitmap->fields);
  } else {
    refptr<GScope> input = new GScope("input");
    request.ParseQuery(input.get(), request.GetQuery().c_str());
    ApplyParameters(request, *input, bitmap->fields);
  }
  bitmap->Create();

  GStr digest;
  // For other images the digest stays empty, which also skips the If-None-Match test below.
  if (bitmap->cacheable && !included) {
    digest = GMD5(bitmap->image.data(), static_cast<int>(bitmap->image.size())).HexDigest();
    request.SetHeader("ETag", GStr::Format("\"%s\"", digest.c_str()));
  }
  // A substring search, because the header may list several tags or mark one as weak: W/"<digest>"
  // matches as well.
  if (!digest.IsEmpty() && !expire && HeaderOf(request, "If-None-Match").view().find(digest.view()) !=
                                          std::string_view::npos) {
    request.SetHeader("Last-Modified", image_time.text);
    request.SetHeader("Expires", kFarFuture);
    AnswerNotModified(request);
    return;
  }

  request.SetHeader("Content-Type", bitmap->content_type);
  request.SetHeader("Content-Length", GStr::Format("%zu", bitmap->image.size()));
  if (!bitmap->cacheable || expire || included) {
    // Without this header the client has no date to send back in If-Modified-Since.
    request.GetResponseHeaders().Remove("Last-Modified");
    request.SetHeader("Expires", kLongAgo);
    request.SetHeader("Cache-Control", "public, max-age=0");
  } else {
    request.SetHeader("Last-Modified", image_time.text);
    request.SetHeader("Expires", kFarFuture);
    request.SetHeader("Cache-Control", "public");
  }
  request.HttpOK("200 OK");
  request.Write(bitmap->image.data(), static_cast<int>(bitmap->image.size()), false, false, true);
  // The unknown-parameter reports must not turn the image into an error page.
  request.SetErrorLevel(0);
}

void ShowAutoImage(GHttpRequest& request, std::string_view name_part) { ViewAutoImage(request, name_part, false); }
