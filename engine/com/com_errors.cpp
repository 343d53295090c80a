#include "engine/com/com_errors.h"

#include "engine/foundation/errors/gfatalexc.h"
#include "engine/foundation/system/system_texts.h"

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
