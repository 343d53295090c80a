/*
 * Wraps one IDispatch pointer together with the class that describes its members. The constructors
 * take a reference, which the destructor releases, and look the class up through the object's type
 * information when none is given. Invocations go through CallInvoke, which serialises those on
 * MSXML classes with ComCriticalSection. Failures end in RaiseException or RaiseInvokeError, which
 * do not return, and results pass through ConvertResult, which also frees them.
 */
#include "engine/com/gcom_obj_instance.h"

#include "engine/com/com_errors.h"
#include "engine/com/com_map.h"
#include "engine/com/com_variant.h"
#include "engine/foundation/codecs/guid.h"
#include "engine/foundation/hooks/trace_hooks.h"
#include "engine/foundation/system/system_texts.h"
#include "platform/com/com_critical_section.h"

std::recursive_mutex& ComCriticalSection() { return ProcessComCriticalSection(); }

GComObjInstance::GComObjInstance(IDispatch* object, GComClass* klass) : class_(klass), dispatch_(object) {
  // The destructor releases, so a pointer handed in needs a reference of its own; in the other
  // constructor QueryInterface has already added one.
  dispatch_->AddRef();
  if (!class_) InitClass();
}

GComObjInstance::GComObjInstance(IUnknown* object, GComClass* klass) : class_(klass) {
  const HRESULT result = object->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch_));
  if (FAILED(result) || !dispatch_) {
    dispatch_ = nullptr;
    refptr<GErrMsg> error = NewComError('S', 10);
    error->SetAttr("name", "(unknown)");
    SetResultAttributes(*error, result);
    RaiseComError(error);
  }
  if (!class_) InitClass();
}

GComObjInstance::~GComObjInstance() {
  if (dispatch_) dispatch_->Release();
}

void GComObjInstance::InitClass() {
  uint32_t count = 0;
  ComPtr<ITypeInfo> info;
  TYPEATTR* attributes = nullptr;
  // Each step needs the one before it, and the attributes are valid only when all succeed. They go
  // back to the same ITypeInfo, after the lookup has used them.
  if (SUCCEEDED(dispatch_->GetTypeInfoCount(&count)) && count == 1 &&
      SUCCEEDED(dispatch_->GetTypeInfo(0, LOCALE_SYSTEM_DEFAULT, info.Receive())) && info &&
      SUCCEEDED(info->GetTypeAttr(&attributes))) {
    class_ = ApplicationComMap().FindCOMClass(ClsidToString(attributes->guid).c_str(), info.get(), attributes);
    info->ReleaseTypeAttr(attributes);
  }
  if (!class_) class_ = new GComClass();  // its own, uncached: members are found by name
}

GStr GComObjInstance::GetName() const { return class_->ReadName(); }

GComClass& GComObjInstance::GetClass() {
  class_->CheckAccessSanity();
  return *class_;
}

void* GComObjInstance::QueryInterface(const IID& iid) {
  void* interface = nullptr;
  // On success the caller owns the reference that the object's QueryInterface added.
  return SUCCEEDED(dispatch_->QueryInterface(iid, &interface)) ? interface : nullptr;
}

bool GComObjInstance::IsEqual(const ZenObj& other) const {
  const auto* instance = dynamic_cast<const GComObjInstance*>(&other);
  if (!instance) return false;
  class_->CheckAccessSanity();
  instance->class_->CheckAccessSanity();
  return class_ == instance->class_ && dispatch_ == instance->dispatch_;
}

HRESULT GComObjInstance::CallInvoke(DISPID member, uint16_t flags, DISPPARAMS& params, VARIANT* result,
                                    EXCEPINFO& exception, uint32_t* arg_error) {
  if (!class_->IsMsxml()) {
    return dispatch_->Invoke(member, IID_NULL, LOCALE_SYSTEM_DEFAULT, flags, &params, result, &exception, arg_error);
  }
  // Held for the whole call. The mutex is recursive, so a call that comes back here on the same
  // thread does not block itself.
  std::lock_guard inside(ComCriticalSection());
  return dispatch_->Invoke(member, IID_NULL, LOCALE_SYSTEM_DEFAULT, flags, &params, result, &exception, arg_error);
}

void GComObjInstance::RaiseException(const char* name, EXCEPINFO& exception, const char* debug_text) {
  // A server may leave the details to this callback, so it runs before any of the fields is read.
  if (exception.pfnDeferredFillIn) exception.pfnDeferredFillIn(&exception);
  refptr<GErrMsg> error = NewComError('S', 14);
  // A server fills either wCode or scode; with a zero wCode the scode is shown in hex, such as
  // 0x80004005.
  if (exception.wCode != 0) {
    error->SetAttrNumber("code", exception.wCode);
  } else {
    error->SetAttr("code", GStr::Format("0x%X", static_cast<uint32_t>(exception.scode)));
  }
  error->SetAttr("method", name);
  error->SetAttr("objid", class_->GetInterfaceName());
  const std::string description = BstrToSystemText(exception.bstrDescription);
  error->SetAttr("description", description.empty() ? GetErrorText(static_cast<uint32_t>(exception.scode))
                                                    : GStr(description.c_str()));
  if (debug_text) error->AddDebugInfo(debug_text);
  // The strings belong to the caller of Invoke, and RaiseComError does not return, so they are
  // freed here, once the description has been copied.
  SysFreeString(exception.bstrSource);
  SysFreeString(exception.bstrDescription);
  SysFreeString(exception.bstrHelpFile);
  RaiseComError(error);
}

void GComObjInstance::RaiseInvokeError(const GComMethod& method, HRESULT result) {
  refptr<GErrMsg> error = NewComError('S', 12);
  error->SetAttr("method", method.name);
  error->SetAttr("objid", class_->GetInterfaceName());
  SetResultAttributes(*error, result);
  RaiseComError(error);
}

refptr<ZenItemData> GComObjInstance::ConvertResult(VARIANT& result) {
  refptr<ZenItemData> value = VariantToZenItemData(result, class_->IsMsxml());
  // Read before the VARIANT is freed, for the error text: an array of VARIANTs shows as
  // 8204/0x200C.
  const VARTYPE type = result.vt;
  FreeVariant(&result);
  if (!value) {
    refptr<GErrMsg> error = NewComError('W', 11);
    error->SetAttr("type", GStr::Format("%d/0x%X", type, type));
    error->SetAttr("typename", VarTypeName(type));
    RaiseComError(error);
  }
  class_->CheckAccessSanity();
  return value;
}
