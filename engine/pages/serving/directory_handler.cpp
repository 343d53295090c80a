// A missing page: the nearest directory handler up the path, else 404.
#include "engine/foundation/hooks/trace_hooks.h"
#include "engine/pages/models/gpage_model.h"
#include "engine/pages/serving/url_resource.h"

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
      ServeMasterZml();
      return;
    }
    // Missing or broken: loaded afresh when asked for next time.
    handler->RemoveFromCache();
  }
  if (failed) failed->RethrowException();
  RaiseNotFound();
}
