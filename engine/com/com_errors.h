// Raising the coded errors of the COM bridge: each is a GFuncExc* carrying a
// GErrMsg of the catalogue.
#pragma once

#include "engine/foundation/errors/gerrmsg.h"
#include "platform/com/com_types.h"

// A new coded error to fill with attributes before RaiseComError.
inline refptr<GErrMsg> NewComError(char letter, int number) { return new GErrMsg(letter, number); }
[[noreturn]] void RaiseComError(const refptr<GErrMsg>& error);
// Sets "resultcode" ("0x%X") and "description" (the code's system text).
void SetResultAttributes(GErrMsg& error, HRESULT result);
// S017 "Error in $func" for the failed call `function`.
[[noreturn]] void RaiseComCallError(const char* function, HRESULT result);
// Takes the thread's error information (error_info.h): false when there is
// none.
bool TakeErrorInfo(GStr& source, GStr& description);
// The same with the error information the call left (error_info.h), taken
// from the thread, after the code's text in "description".
[[noreturn]] void RaiseComCallErrorWithInfo(const char* function, HRESULT result);
