// The IDispatch of the MSXML classes: their interface's call table, invoked
// inside the process-wide COM critical section; a member that fails for a
// reason it reported (xml_error_report.h) answers with that reason as the
// call's exception.
#pragma once

#include <mutex>

#include "platform/com/com_critical_section.h"
#include "platform/com/error_info.h"
#include "platform/com/type_info.h"
#include "platform/com/unknown.h"
#include "platform/msxml/automation/msxml_type_library.h"
#include "platform/msxml/automation/xml_error_report.h"

template <class Interface>
class DispatchedObject : public RefCounted<Interface> {
 public:
  HRESULT GetTypeInfoCount(uint32_t* count) override {
    if (!count) return E_POINTER;
    *count = 1;
    return S_OK;
  }
  HRESULT GetTypeInfo(uint32_t index, LCID, ITypeInfo** info) override {
    if (!info) return E_POINTER;
    if (index != 0) return DISP_E_BADINDEX;
    *info = Table().GetTypeInfo();
    (*info)->AddRef();
    return S_OK;
  }
  HRESULT GetIDsOfNames(const IID&, const char16_t* const* names, uint32_t count, LCID, DISPID* ids) override {
    return Table().GetIDsOfNames(names, count, ids);
  }
  HRESULT Invoke(DISPID member, const IID&, LCID, uint16_t flags, DISPPARAMS* params, VARIANT* result,
                 EXCEPINFO* exception, uint32_t* arg_error) override {
    std::lock_guard inside(ProcessComCriticalSection());
    SetErrorInfo(0, nullptr);  // only this call's reason is handed on
    return HandOnReason(Table().Invoke(DispatchSelf(), member, flags, params, result, exception, arg_error),
                        exception);
  }

 protected:
  // The table of the interface the object shows through IDispatch.
  virtual DispatchTable& Table() = 0;
  // `self` as that table's bodies take it (msxml_type_library.h).
  virtual void* DispatchSelf() = 0;
};

// Answers IUnknown, IDispatch and `iid` == `own` with `object`.
template <class Interface>
HRESULT AnswerInterface(Interface* object, const IID& iid, const IID& own, void** out) {
  if (!out) return E_POINTER;
  if (iid == IID_IUnknown || iid == IID_IDispatch || iid == own) {
    object->AddRef();
    *out = object;
    return S_OK;
  }
  *out = nullptr;
  return E_NOINTERFACE;
}
