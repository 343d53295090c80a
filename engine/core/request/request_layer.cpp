/*
 * Registers the factory that hands the application a GHttpRequest as its ThreadRequest, then
 * installs the session layer and the expression log that work with these requests.
 */
#include "engine/core/request/request_layer.h"

#include "engine/core/global/request_factory.h"
#include "engine/core/request/ghttp_request.h"
#include "engine/core/request/request_expressions.h"
#include "engine/core/session/session_manager.h"

namespace {

refptr<ThreadRequest> MakeRequest(EXTENSION_CONTROL_BLOCK* ecb, GThread& thread) {
  return new GHttpRequest(ecb, &thread);
}

}  // namespace

void InstallRequestLayer() {
  InstallRequestFactory(&MakeRequest);
  InstallSessionLayer();
  InstallRequestExpressionLog();
}
