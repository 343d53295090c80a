// The handlers of the request, response and server functions (the table is
// request_functions.cpp). They act on the request the calling thread serves
// (its placeholder request outside a host's request: no headers, no
// variables, nothing reaches a client). Request ids are numbers truncated
// toward zero; an id that names no running request is never an error.
#pragma once

#include "engine/values/host/function_registry.h"
#include "engine/values/model/zen_item.h"

namespace requests {

// response_functions.cpp
bool HttpRedirect(ZenItem& result, const PositionalArguments& arguments);
bool HttpGetHeader(ZenItem& result, const PositionalArguments& arguments);
bool HttpSetHeader(ZenItem& result, const PositionalArguments& arguments);
bool HttpRemoveHeader(ZenItem& result, const PositionalArguments& arguments);
bool HttpResponse(ZenItem& result, const PositionalArguments& arguments);
bool HttpGetVar(ZenItem& result, const PositionalArguments& arguments);
bool HttpWrite(ZenItem& result, const PositionalArguments& arguments);
bool HttpFlush(ZenItem& result, const PositionalArguments& arguments);
bool HttpCompression(ZenItem& result, const PositionalArguments& arguments);
bool CookieGet(ZenItem& result, const PositionalArguments& arguments);
bool CookieSet(ZenItem& result, const PositionalArguments& arguments);

// input_variables.cpp
bool DecodeInputVar(ZenItem& result, const PositionalArguments& arguments);
bool DecodeInputVarOfData(ZenItem& result, const PositionalArguments& arguments);

// async_post_functions.cpp
bool GetPostDataPart(ZenItem& result, const PositionalArguments& arguments);
bool GetPostDataValue(ZenItem& result, const PositionalArguments& arguments);

// running_requests.cpp
bool RequestAbort(ZenItem& result, const PositionalArguments& arguments);
bool RequestAbortImmediately(ZenItem& result, const PositionalArguments& arguments);
bool RequestAbortById(ZenItem& result, const PositionalArguments& arguments);
bool RequestIsClientConnected(ZenItem& result, const PositionalArguments& arguments);
bool RequestElapsedTime(ZenItem& result, const PositionalArguments& arguments);
bool RequestCallstack(ZenItem& result, const PositionalArguments& arguments);
bool RequestIgnoreClientDisconnect(ZenItem& result, const PositionalArguments& arguments);
bool RequestStats(ZenItem& result, const PositionalArguments& arguments);
bool RequestLogTag(ZenItem& result, const PositionalArguments& arguments);

// server_functions.cpp
bool ServerIsRunning(ZenItem& result, const PositionalArguments& arguments);
bool ServerSetUnhealthy(ZenItem& result, const PositionalArguments& arguments);
bool ServerLoad(ZenItem& result, const PositionalArguments& arguments);
bool Sleep(ZenItem& result, const PositionalArguments& arguments);
bool AvgRate(ZenItem& result, const PositionalArguments& arguments);

// machine_functions.cpp
bool MemoryUsed(ZenItem& result, const PositionalArguments& arguments);
bool DiskFree(ZenItem& result, const PositionalArguments& arguments);
bool LookupContentType(ZenItem& result, const PositionalArguments& arguments);
bool MakeFullPathOf(ZenItem& result, const PositionalArguments& arguments);

}  // namespace requests
