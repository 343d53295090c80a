// A ".zul" module's element served through its template page, which reads
// the element as "request::instance".
#include "engine/core/request/ghttp_request.h"
#include "engine/core/thread/call_stack_guard.h"
#include "engine/core/thread/gthread.h"
#include "engine/foundation/hooks/trace_hooks.h"
#include "engine/pages/modules/gczul_node.h"
#include "engine/pages/serving/url_resource.h"

namespace {

// The request's page object and module instance while the template runs.
class ModuleGuard {
 public:
  ModuleGuard(GHttpRequest& request, GCZulNode& node) : request_(request) {
    request_.SetComponent(node.GetComponent());
    request_.SetPage(refptr<GCacheObj>(&node));
  }
  ~ModuleGuard() { request_.SetPage(nullptr); }
  ModuleGuard(const ModuleGuard&) = delete;
  ModuleGuard& operator=(const ModuleGuard&) = delete;

 private:
  GHttpRequest& request_;
};

}  // namespace

void UrlResource::ServeZul() {
  const TraceScope trace("GUrlResource::ServeZul");
  const GStr language = request_.GetLanguage(nullptr);
  // Find always answers a node: a missing element is its stored H002.
  refptr<GCZulNode> node = GCZulNode::Find(path_, request_.GetIdentity().get(), language.c_str());
  node->RethrowException();

  const ModuleGuard serving(request_, *node);
  GThread& thread = *request_.GetThread();
  const CallStackGuard frame(thread, thread.PushLocation("from template call at ", nullptr, false));
  try {
    UrlResource(request_, node->GetTemplate(), false, nullptr).Run();
  } catch (GFatalExc*) {
    // A node whose template failed is built again on its next use.
    if (request_.GetErrorLevel() > 0) node->SetExpired(false);
    throw;
  }
  if (request_.GetErrorLevel() > 0) node->SetExpired(false);
}
