// What the request, session and cache functions work on: the engine thread
// that evaluates the expression, the request it serves (its placeholder
// request outside a host's request) and the application.
#pragma once

#include "common/refptr.h"
#include "engine/core/global/gglobal.h"
#include "engine/core/request/ghttp_request.h"
#include "engine/core/thread/gthread.h"

namespace requests {

// The calling thread's engine object; null on a thread the engine does not
// run.
GThread* CurrentThread();
// The request the calling thread serves, else its placeholder request; null
// without an engine thread or request layer.
refptr<GHttpRequest> CurrentRequest();
// The application object in use; null without one.
GGlobal* CurrentGlobal();
// The running request numbered `id`; null when none is.
refptr<GHttpRequest> RunningRequest(double id);

}  // namespace requests
