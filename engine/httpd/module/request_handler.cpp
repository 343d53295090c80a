/*
 * Takes a request through its whole life on one thread: Prepare, the extension, Finish.
 * HandleStrovaneRequest decides whether the request is the module's and the child can serve it,
 * and turns escaped exceptions into a 500.
 */
#include "engine/httpd/module/request_handler.h"

#include <cstring>
#include <exception>
#include <memory>

#include "engine/httpd/module/module_log.h"
#include "engine/httpd/module/request_context.h"
#include "engine/httpd/module/served_child.h"

namespace {

int Serve(request_rec* r, ServedChild& child) {
  auto context = std::make_unique<RequestContext>(r, child);
  const int prepared = context->Prepare();
  if (prepared != OK) return prepared;
  try {
    child.extension()->ProcessRequest(context->block());
  } catch (const std::exception& e) {
    // Finish still has to run after a failure, as asynchronous writes may be pending and part of
    // the response may be out.
    ap_log_rerror(APLOG_MARK, APLOG_ERR, 0, r, "Strovane failed on %s: %s", r->uri, e.what());
  }
  bool abandoned = false;
  const int result = context->Finish(abandoned);
  // Without the release, the unique_ptr would delete a context that a completion still uses.
  if (abandoned) context.release();  // its last completion frees it
  return result;
}

}  // namespace

int HandleStrovaneRequest(request_rec* r) {
  if (r->handler == nullptr || std::strcmp(r->handler, "strovane") != 0) return DECLINED;
  ServedChild* child = ServedChild::Current();
  if (child == nullptr || child->extension() == nullptr) return HTTP_SERVICE_UNAVAILABLE;
  try {
    return Serve(r, *child);
  } catch (const std::exception& e) {
    ap_log_rerror(APLOG_MARK, APLOG_ERR, 0, r, "Strovane could not serve %s: %s", r->uri, e.what());
    return HTTP_INTERNAL_SERVER_ERROR;
  }
}
