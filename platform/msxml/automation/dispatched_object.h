// The IDispatch of the MSXML classes: their interface's call table, invoked
// inside the process-wide COM critical section; a member that fails for a
// reason it reported (xml_error_report.h) answers with that reason as the
// call's exception.
#pragma once

#include <mutex>

#include "platform/com/com_critical_section.h"
#include "platform/com/error_info.h"
#include "platform/com/table_dispatched_object.h"
#include "platform/msxml/automation/msxml_type_library.h"
#include "platform/msxml/automation/xml_error_report.h"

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

template <class Interface>
class DispatchedObject : public TableDispatchedObject<Interface> {
 public:
  HRESULT QueryInterface(const IID& iid, void** object) override {
    return AnswerInterface(static_cast<Interface*>(this), iid, OwnIid(), object);
  }
  HRESULT Invoke(DISPID member, const IID& iid, LCID lcid, uint16_t flags, DISPPARAMS* params, VARIANT* result,
                 EXCEPINFO* exception, uint32_t* arg_error) override {
    std::lock_guard inside(ProcessComCriticalSection());
    SetErrorInfo(0, nullptr);  // only this call's reason is handed on
    using Base = TableDispatchedObject<Interface>;
    return HandOnReason(Base::Invoke(member, iid, lcid, flags, params, result, exception, arg_error), exception);
  }

 protected:
  // The interface the object answers besides IUnknown and IDispatch, whose
  // call table serves its IDispatch.
  virtual const IID& OwnIid() const = 0;
  DispatchTable& Table() override { return *MsxmlDispatchTable(OwnIid()); }
  void* DispatchSelf() override { return static_cast<Interface*>(this); }
};
