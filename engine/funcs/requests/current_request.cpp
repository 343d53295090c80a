/*
 * Leads from the calling thread to the engine objects the request functions work on. Each step may
 * have no object, and null is then handed on instead of an error, so callers must test the result
 * before using it.
 */
#include "engine/funcs/requests/current_request.h"

#include "engine/values/host/values_thread.h"
#include "engine/values/numbers/number_text.h"

namespace requests {

// dynamic_cast of a null pointer gives null, so a thread without a values thread and one of
// another type end the same way.
GThread* CurrentThread() { return dynamic_cast<GThread*>(CurrentValuesThread()); }

refptr<GHttpRequest> CurrentRequest() {
  GThread* thread = CurrentThread();
  if (!thread) return nullptr;
  const refptr<ThreadRequest> request = thread->GetReq();
  // A request of another type becomes null. The result takes its own reference while `request`
  // still holds the object.
  return refptr<GHttpRequest>(dynamic_cast<GHttpRequest*>(request.get()));
}

GGlobal* CurrentGlobal() { return GGlobal::Current(); }

refptr<GHttpRequest> RunningRequest(double id) {
  GGlobal* global = CurrentGlobal();
  const int32_t number = ToInt32(id);
  // Numbers below 1 are turned away before the search, so an id of 0 or -3 gives null without
  // asking the application.
  if (!global || number < 1) return nullptr;
  const refptr<ThreadRequest> request = global->FindRequestById(number);
  return refptr<GHttpRequest>(dynamic_cast<GHttpRequest*>(request.get()));
}

}  // namespace requests
