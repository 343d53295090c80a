// Why an MSXML method failed, as MSXML tells its callers: the thread's error
// information, which our IDispatch hands on as the call's exception.
#pragma once

#include <string>

#include "platform/com/dispatch.h"

// Leaves `text` (UTF-8) as the thread's error information, for the caller
// of a failing method.
void ReportXmlError(const std::string& text);
// The same, answering `result` (a failure code), for `return
// FailWith(E_INVALIDARG, "...")`.
HRESULT FailWith(HRESULT result, const std::string& text);

// What a call through IDispatch answers for `result`: a failure that left
// error information becomes DISP_E_EXCEPTION with `exception` filled from it
// (its code in scode), as an MSXML object's IDispatch answers scripts.
HRESULT HandOnReason(HRESULT result, EXCEPINFO* exception);
