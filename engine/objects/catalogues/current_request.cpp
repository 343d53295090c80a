/*
 * Follows the chain from application to thread to request to identity, and answers null or 0 as
 * soon as a link is absent.
 */
#include "engine/objects/catalogues/current_request.h"

#include "engine/core/global/gglobal.h"
#include "engine/core/request/ghttp_request.h"
#include "engine/core/thread/gthread.h"

GHttpRequest* CurrentHttpRequest() {
  GGlobal* application = GGlobal::Current();
  GThread* thread = application ? application->GetThread(false) : nullptr;
  // The cast also gives null for a request of another kind.
  return thread ? dynamic_cast<GHttpRequest*>(thread->GetRequest()) : nullptr;
}

int32_t CurrentIdentityId() {
  GHttpRequest* request = CurrentHttpRequest();
  const refptr<IdentityNode> identity = request ? request->GetIdentity() : nullptr;
  return identity ? identity->id : 0;
}
