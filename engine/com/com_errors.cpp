/*
 * Builds and raises the bridge's coded errors: the raising functions fill a GErrMsg with the
 * call's name and result, then throw through RaiseComError.
 */
#include "engine/com/com_errors.h"

#include "engine/foundation/errors/gfatalexc.h"
#include "engine/foundation/system/system_texts.h"
#include "platform/com/error_info.h"

// Thrown as a pointer, so a handler must catch GFuncExc* and not a reference.
void RaiseComError(const refptr<GErrMsg>& error) { throw new GFuncExc(error.get()); }

void SetResultAttributes(GErrMsg& error, HRESULT result) {
  error.SetAttr("resultcode", GStr::Format("0x%X", static_cast<uint32_t>(result)));
  error.SetAttr("description", GetErrorText(static_cast<uint32_t>(result)));
}

void RaiseComCallError(const char* function, HRESULT result) {
  refptr<GErrMsg> error = NewComError('S', 17);
  error->SetAttr("winfunc", function);
  SetResultAttributes(*error, result);
  RaiseComError(error);
}

bool TakeErrorInfo(GStr& source, GStr& description) {
  IErrorInfo* info = nullptr;
  // GetErrorInfo gives S_FALSE, a success code, when nothing is pending, hence the test against
  // S_OK. It also clears the thread's entry, so a second call finds nothing.
  if (GetErrorInfo(0, &info) != S_OK || !info) return false;
  BSTR source_text = nullptr;
  BSTR text = nullptr;
  info->GetSource(&source_text);
  info->GetDescription(&text);
  source = BstrToSystemText(source_text).c_str();
  description = BstrToSystemText(text).c_str();
  // The caller owns both strings; SysFreeString accepts null.
  SysFreeString(source_text);
  SysFreeString(text);
  info->Release();
  return true;
}

void RaiseComCallErrorWithInfo(const char* function, HRESULT result) {
  refptr<GErrMsg> error = NewComError('S', 17);
  error->SetAttr("winfunc", function);
  SetResultAttributes(*error, result);
  GStr source;
  GStr detail;
  if (TakeErrorInfo(source, detail)) error->SetAttr("description", GetErrorText(static_cast<uint32_t>(result)) + "\n" + detail);
  RaiseComError(error);
}
