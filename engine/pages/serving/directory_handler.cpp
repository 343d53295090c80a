// A missing page: the nearest directory handler up the path, else 404.
#include "engine/core/request/ghttp_request.h"
#include "engine/foundation/hooks/trace_hooks.h"
#include "engine/pages/models/gpage_model.h"
#include "engine/pages/serving/url_resource.h"

namespace {

// The request's page path info for a while, then the one before.
class PagePathInfo {
 public:
  PagePathInfo(GHttpRequest& request, const GStr& path_info)
      : request_(request), previous_(request.GetPagePathInfo()) {
    request_.SetPagePathInfo(path_info);
  }
  ~PagePathInfo() { request_.SetPagePathInfo(previous_); }
  PagePathInfo(const PagePathInfo&) = delete;
  PagePathInfo& operator=(const PagePathInfo&) = delete;

 private:
  GHttpRequest& request_;
  const GStr previous_;
};

}  // namespace

void UrlResource::ErrNotFound(CachedObject* failed) {
  const TraceScope trace("GUrlResource::ErrNotFound");
  if (failed) failed->RemoveFromCache();
  GStr directory = path_;
  for (int cut = directory.ReverseFind('/'); cut >= 0; cut = directory.ReverseFind('/')) {
    directory = directory.Left(cut);
    const GStr candidate = directory + "/_dhandler.zml";
    refptr<GPageModel> handler = GPageModel::Find(candidate, nullptr);
    if (!handler->HasException()) {
      TraceLine("Found dhandler '%s'", candidate.c_str());
      path_info_ = path_.Mid(cut);
      object_ = refptr<GCacheObj>(handler.get());
      serving_handler_ = true;
      // Inside another page the handler is included too (as the request's
      // own page it would end the including page's output), with its path
      // info while it runs.
      if (included_) {
        const PagePathInfo path_info(request_, path_info_);
        ServeIncludedZml();
      } else {
        ServeMasterZml();
      }
      return;
    }
    // Missing or broken: loaded afresh when asked for next time.
    handler->RemoveFromCache();
  }
  answered_not_found_ = true;
  if (failed) failed->RethrowException();
  RaiseNotFound();
}
