// A page run inside another one (an include, the error launcher, the
// session initializer).
#include "engine/core/request/ghttp_request.h"
#include "engine/core/stats/gprofile_timer.h"
#include "engine/core/thread/gthread.h"
#include "engine/foundation/errors/gfatalexc.h"
#include "engine/foundation/hooks/trace_hooks.h"
#include "engine/pages/models/gpage_model.h"
#include "engine/pages/serving/include_arguments.h"
#include "engine/pages/serving/url_resource.h"

namespace {

// One level of the request's include nesting while it lives; W013 beyond
// the limit, before anything of the page runs.
class IncludeDepth {
 public:
  explicit IncludeDepth(GHttpRequest& request) : request_(request) {
    if (request_.EnterInclude() <= UrlResource::kMaxIncludeDepth) return;
    request_.LeaveInclude();
    refptr<GErrMsg> error = new GErrMsg('W', 13);
    error->SetAttrNumber("limit", UrlResource::kMaxIncludeDepth);
    throw new GFatalExc(error.get());
  }
  ~IncludeDepth() { request_.LeaveInclude(); }
  IncludeDepth(const IncludeDepth&) = delete;
  IncludeDepth& operator=(const IncludeDepth&) = delete;

 private:
  GHttpRequest& request_;
};

}  // namespace

void UrlResource::ServeIncludedZml() {
  const TraceScope trace("GUrlResource::ServeIncludedZml");
  const IncludeDepth depth(request_);
  refptr<GPageModel> model = LoadModel();
  if (!model) return;
  GProfileTimer timer(model.get(), nullptr);
  // A change of the included file expires the page that includes it.
  GThread* thread = request_.GetThread();
  if (auto* generator = thread ? dynamic_cast<CachedObject*>(thread->GetGenerator()) : nullptr) model->AddUser(generator);
  const IncludeArguments arguments(request_, query_);
  model->Run(request_, true);
}
