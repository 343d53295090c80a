/*
 * Raises a failed COM method's HRESULT as a coded error, adding the thread's pending error
 * information to the system text.
 */
#include "engine/com/com_errors.h"
#include "engine/com/com_variant.h"
#include "engine/foundation/system/system_texts.h"

void ThrowComError(HRESULT result, const char* method) {
  refptr<GErrMsg> error = NewComError('S', 14);
  error->SetAttr("method", method);
  error->SetAttr("code", GStr::Format("0x%X", static_cast<uint32_t>(result)));
  GStr description = GetErrorText(static_cast<uint32_t>(result));
  GStr source;
  GStr detail;
  // Without error information, "objid" stays unset and the system text stands alone.
  if (TakeErrorInfo(source, detail)) {
    error->SetAttr("objid", source);
    description += "\n";
    description += detail;
  }
  error->SetAttr("description", description);
  RaiseComError(error);
}
