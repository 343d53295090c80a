// The IDispatch of an object whose interface has a call table
// (dispatch_table.h): its type information, names and calls all come from
// that table. The object says which table and which `self` the table's
// bodies take.
#pragma once

#include "platform/com/dispatch_table.h"
#include "platform/com/unknown.h"

template <class Interface>
class TableDispatchedObject : public RefCounted<Interface> {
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
    return Table().Invoke(DispatchSelf(), member, flags, params, result, exception, arg_error);
  }

 protected:
  // The table of the interface the object shows through IDispatch.
  virtual DispatchTable& Table() = 0;
  // `self` as that table's bodies take it.
  virtual void* DispatchSelf() = 0;
};
