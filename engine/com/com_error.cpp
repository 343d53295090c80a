#include "engine/com/com_errors.h"
#include "engine/com/com_variant.h"
#include "engine/foundation/system/system_texts.h"
#include "platform/com/error_info.h"

void ThrowComError(HRESULT result, const char* method) {
  refptr<GErrMsg> error = NewComError('S', 14);
  error->SetAttr("method", method);
  error->SetAttr("code", GStr::Format("0x%X", static_cast<uint32_t>(result)));
  GStr description = GetErrorText(static_cast<uint32_t>(result));
  IErrorInfo* info = nullptr;
  if (GetErrorInfo(0, &info) == S_OK && info) {
    BSTR source = nullptr;
    BSTR text = nullptr;
    info->GetSource(&source);
    info->GetDescription(&text);
    error->SetAttr("objid", BstrToSystemText(source).c_str());
    description += "\n";
    description += BstrToSystemText(text).c_str();
    SysFreeString(source);
    SysFreeString(text);
    info->Release();
  }
  error->SetAttr("description", description);
  RaiseComError(error);
}
