/*
 * Serves the cache pages of the system information: the whole server cache, or one object when the
 * request names one. ViewCache works out the name and whether a flush was validly posted, then
 * hands over to ShowOverview or looks the object up itself. Both pages end with FlushForm, whose
 * hidden fields come back to ViewCache with the next post.
 */
#include "engine/core/cache/gcache.h"
#include "engine/core/global/gglobal.h"
#include "engine/core/sysinfo/sysinfo_input.h"
#include "engine/core/sysinfo/sysinfo_pages.h"
#include "engine/foundation/hooks/trace_hooks.h"

namespace {

// The form that posts "flush" back to the page (with the object's name on
// an object's page).
GStr FlushForm(GHttpRequest& request, const GStr& object, const char* label) {
  GStr form = AdminFormStart(request);
  form += "<input type=\"hidden\" name=\"flush\" value=\"true\">\n";
  if (!object.IsEmpty()) {
    form += GStr::Format("<input type=\"hidden\" name=\"object\" value=\"%s\">\n", EscapedHtml(object).c_str());
  }
  form += GStr::Format("<input type=\"submit\" value=\"%s\">\n</form>\n", label);
  return form;
}

void ShowOverview(GHttpRequest& request, GGlobal& global, bool flush) {
  // Comes before any output, so the flush date and the listing below are read after it.
  if (flush) global.SetAllDirty();
  request.HttpOK("200 OK", "Content-Type: text/html");
  request.WriteString(TablePageHead(request, "Server Cache", "Server Cache"));
  request.WriteString(GStr::Format("Cache flushed: %s<br>\n", EscapedHtml(global.GetCacheFlushedDate()).c_str()));
  request.WriteString(FlushForm(request, GStr(), "Flush all cached objects now!"));
  const GStr show = InputOption(request, "show");
  request.WriteString(global.GetCache()->Display(request, show.IsEmpty() ? nullptr : show.c_str()));
  request.WriteString("<hr>\n</body></html>\n");
}

}  // namespace

void ViewCache(GHttpRequest& request, std::string_view rest) {
  TraceScope trace("GAction::ViewCache");
  GGlobal& global = *GGlobal::Current();
  const size_t second = rest.find('/', 1);
  // The search starts at 1 to pass a leading slash, and the name keeps the slash it is cut at:
  // "/cache/a/b" gives "/a/b".
  GStr name = second == std::string_view::npos ? GStr() : GStr(rest.substr(second));
  if (HasInputOption(request, "object")) name = InputOption(request, "object");
  const bool flush = InputIs(request, "flush", "true") && IsAdminPost(request);
  if (name.IsEmpty()) {
    ShowOverview(request, global, flush);
    return;
  }
  GCache* cache = global.GetCache();
  refptr<GCacheObj> object = cache->GetObj(name.c_str());
  // The second try drops the first character, for objects kept without the leading slash. The name
  // is not empty here, so the pointer stays within the string.
  if (!object) object = cache->GetObj(name.c_str() + 1);
  if (!object) {
    request.HttpOK("200 OK", "Content-Type: text/plain");
    request.WriteString("No such object in cache!\n");
    return;
  }
  if (flush) {
    // Both calls precede Display, so the page is drawn from the object as they leave it.
    object->SetExpired(true);
    object->Validate();
  }
  request.HttpOK("200 OK", "Content-Type: text/html");
  request.WriteString(object->Display(request));
  request.WriteString("</pre>\n");
  request.WriteString(FlushForm(request, name, "Reload this object now!"));
  request.WriteString("<hr>\n</body></html>\n");
}
