// The running requests: the calling one, or another by its id.
#include "engine/funcs/requests/current_request.h"
#include "engine/funcs/requests/request_handlers.h"
#include "engine/funcs/requests/stats_list.h"

namespace requests {
namespace {

// The output error that stops another request: its work was cancelled.
constexpr uint32_t kCancelled = 1223;

// The request of the optional id argument, else the calling one.
refptr<GHttpRequest> RequestOf(const PositionalArguments& arguments) {
  // The count decides, not the value: an id of 0 is looked up like another id and does not fall
  // back to the calling request.
  return arguments.Count() > 0 ? RunningRequest(arguments[0].GetNumber()) : CurrentRequest();
}

}  // namespace

// Differs from RequestAbortImmediately only in the first flag handed to Abort; both set undef once
// Abort returns.
bool RequestAbort(ZenItem& result, const PositionalArguments&) {
  if (const refptr<GHttpRequest> request = CurrentRequest()) request->Abort(true, false);
  result.SetUndef();
  return true;
}

bool RequestAbortImmediately(ZenItem& result, const PositionalArguments&) {
  if (const refptr<GHttpRequest> request = CurrentRequest()) request->Abort(false, false);
  result.SetUndef();
  return true;
}

// Does not call Abort on the other request but records an output error on it. The refptr holds a
// reference to that request until the error is set. The result is undef whether or not the id was
// found, so a page cannot tell the two apart.
bool RequestAbortById(ZenItem& result, const PositionalArguments& arguments) {
  if (const refptr<GHttpRequest> request = RunningRequest(arguments[0].GetNumber())) {
    request->SetOutputError(kCancelled);
  }
  result.SetUndef();
  return true;
}

bool RequestIsClientConnected(ZenItem& result, const PositionalArguments& arguments) {
  const refptr<GHttpRequest> request = RequestOf(arguments);
  result.SetBool(request && request->IsClientConnected(true));
  return true;
}

// An id without a running request gives undef, not 0, so it cannot be mistaken for a request that
// has just begun.
bool RequestElapsedTime(ZenItem& result, const PositionalArguments& arguments) {
  if (const refptr<GHttpRequest> request = RequestOf(arguments)) {
    result.SetNumber(request->GetElapsedMs(), 2);
  } else {
    result.SetUndef();
  }
  return true;
}

bool RequestCallstack(ZenItem& result, const PositionalArguments&) {
  GThread* thread = CurrentThread();
  // Without a thread the location stays empty, so the page gets "" and not undef.
  const GStr location = thread ? thread->GetLocation(true) : GStr();
  result.SetString(location.c_str(), location.GetLength());
  return true;
}

bool RequestIgnoreClientDisconnect(ZenItem& result, const PositionalArguments& arguments) {
  const refptr<GHttpRequest> request = CurrentRequest();
  // Read before the setter below, so a page gets the former setting and can put it back later;
  // without an argument the call only reads.
  const bool previous = request && request->IsIgnoringClientDisconnect();
  if (request && arguments.Count() > 0) request->SetIgnoreClientDisconnect(arguments[0].GetBool());
  result.SetBool(previous);
  return true;
}

bool RequestStats(ZenItem& result, const PositionalArguments& arguments) {
  const refptr<GHttpRequest> request = RequestOf(arguments);
  // Must return here: the line after the block dereferences the request to get its statistics.
  if (!request) {
    result.SetUndef();
    return true;
  }
  SetStatsList(result, *request->GetStats());
  return true;
}

bool RequestLogTag(ZenItem& result, const PositionalArguments& arguments) {
  const refptr<GHttpRequest> request = CurrentRequest();
  // Taken before SetLogTag, so the result is the former tag even when this call replaces it.
  const GStr previous = request ? request->GetLogTag() : GStr();
  if (request && arguments.Count() > 0) request->SetLogTag(GStr(arguments[0].GetString()));
  result.SetString(previous.c_str(), previous.GetLength());
  return true;
}

}  // namespace requests
