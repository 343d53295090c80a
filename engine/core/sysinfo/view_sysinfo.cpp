/*
 * Answers a system-information request in a fixed order: guard, input, page. The guard decides
 * first, so a refused request never has its form fields parsed here. For an admitted one, the
 * query and form fields are put in a scope that lives as long as the page runs, and the rest of
 * the path selects the page.
 */
#include <memory>
#include <string_view>

#include "engine/core/action/answers/action_answers.h"
#include "engine/core/cache/cached_catalogues.h"
#include "engine/core/global/gglobal.h"
#include "engine/core/sysinfo/sysinfo.h"
#include "engine/foundation/hooks/trace_hooks.h"
#include "engine/foundation/network/host_acl.h"
#include "engine/values/scopes/gscope.h"

namespace {

// The "input" scope on the request's stack while a page runs.
class InputScope {
 public:
  explicit InputScope(GHttpRequest& request) : request_(request), scope_(new GScope("input")) {
    request_.PushScope(scope_.get());
    request_.ParseQuery(scope_.get(), request_.GetQuery().c_str());
    // The type's name has 33 characters; comparing just those accepts a header that goes on with
    // "; charset=UTF-8".
    if (request_.GetMethod() == "POST" &&
        request_.GetContentType().Left(33).CompareNoCase("application/x-www-form-urlencoded") == 0) {
      if (const char* body = request_.GetPostData(true)) {
        request_.ParseQuery(scope_.get(), std::string_view(body, request_.GetPostDataLength()));
      }
    }
  }
  // The body runs before scope_ is released, so the request never holds a scope that is gone.
  ~InputScope() { request_.PopScope(); }
  InputScope(const InputScope&) = delete;
  InputScope& operator=(const InputScope&) = delete;

 private:
  GHttpRequest& request_;
  refptr<GScope> scope_;
};

}  // namespace

GStr SysinfoRest(const GStr& path) {
  // The search starts at 1 to skip the leading slash: "/sysinfo/log/a" gives 8, and so "/log/a".
  const int second = path.GetLength() > 0 ? path.Find('/', 1) : -1;
  return second < 0 ? GStr() : path.Mid(second);
}

bool SysinfoAdmits(GHttpRequest& request, const GStr& path) {
  GGlobal& global = *GGlobal::Current();
  const std::shared_ptr<const HostAcl> acl = global.GetSysinfoAcl();
  if (acl && acl->Check(request.GetClientAddress().c_str()) >= 1) return true;
  request.InitSession();
  GSession* session = request.GetSession();
  const refptr<IdentityNode> identity = session ? session->GetIdentity() : nullptr;
  if (!identity) return false;
  GCache* cache = global.GetCache();
  const refptr<GCacheObj> found = cache ? cache->GetObj("rights") : nullptr;
  auto* rights = dynamic_cast<GCRights*>(found.get());
  // A missing cache, a missing table or an object of another type all end in refusal.
  return rights && rights->GetMode(identity->id, path.c_str()) != 'D';
}

void ViewSysinfo(GHttpRequest& request, const GStr& path) {
  TraceScope trace("GAction::ViewSysinfo");
  // Set before the guard, so that a refusal carries it too.
  request.SetHeader("Expires", "Thu, 01 Jan 1970 00:00:00 GMT");
  if (!SysinfoAdmits(request, path)) {
    DenyAccess(request, path);
    return;
  }
  InputScope input(request);
  if (!ShowSysinfoPage(request, SysinfoRest(path))) NotFound(path);
}
