// DispatchTable: the table-driven IDispatch of our own classes. A class
// describes its interface in a type library (usually compiled in) and binds
// each function of it to a C++ body; Invoke then does what Windows' type
// information does for a dual interface:
// - finds the function by DISPID and invoke kind (a call with several kind
//   bits takes the method, then the getter, then the setter);
// - checks the count: more arguments than parameters answer
//   DISP_E_BADPARAMCOUNT, a missing mandatory one DISP_E_PARAMNOTOPTIONAL;
//   named arguments other than a setter's DISPID_PROPERTYPUT answer
//   DISP_E_NONAMEDARGS;
// - hands the body its arguments in declaration order, each coerced to the
//   declared type (VT_VARIANT as given; an omitted optional one VT_ERROR
//   DISP_E_PARAMNOTFOUND); one that does not convert answers
//   DISP_E_TYPEMISMATCH with its index in rgvarg in the argument-error slot;
// - gives the body the result VARIANT for the [out, retval] parameter or
//   the function's result (a local one when the caller passed none);
// - passes DISP_E_EXCEPTION and its EXCEPINFO on as the body left them.
// GetIDsOfNames matches without regard to case. The table is built once and
// then read by any number of threads.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/com/dispatch.h"
#include "platform/com/type_info.h"

// The body of one member: `self` is the object, `args` the arguments in
// declaration order (without the result parameter), `result` where the
// value goes (VT_EMPTY on entry).
using DispatchBody = std::function<HRESULT(void* self, std::vector<VARIANT>& args, VARIANT& result,
                                           EXCEPINFO* exception)>;

class DispatchTable {
 public:
  // `info` describes the interface; the table keeps a reference.
  explicit DispatchTable(ITypeInfo* info);
  DispatchTable(const DispatchTable&) = delete;
  DispatchTable& operator=(const DispatchTable&) = delete;

  // Binds the function of that name and kind; false when the type
  // information has none.
  bool Bind(const char* name, INVOKEKIND kind, DispatchBody body);

  ITypeInfo* GetTypeInfo() const { return info_.get(); }
  HRESULT GetIDsOfNames(const char16_t* const* names, uint32_t count, DISPID* ids);
  HRESULT Invoke(void* self, DISPID member, uint16_t flags, DISPPARAMS* params, VARIANT* result,
                 EXCEPINFO* exception, uint32_t* arg_error);

 private:
  struct Entry {
    FUNCDESC* function;
    DispatchBody body;
  };
  const Entry* Find(DISPID member, uint16_t flags) const;

  ComPtr<ITypeInfo> info_;
  std::map<std::pair<DISPID, int>, Entry> entries_;  // by DISPID and invoke kind
};

// For a body whose member gives an [out, retval] BSTR: `call` receives the
// BSTR, which becomes the result (VT_BSTR) when it succeeds.
template <class Call>
HRESULT DispatchText(VARIANT& result, Call call) {
  BSTR text = nullptr;
  const HRESULT hr = call(&text);
  if (FAILED(hr)) return hr;
  result.vt = VT_BSTR;
  result.bstrVal = text;
  return S_OK;
}

// Coerces a scalar VARIANT to `type` (integers, reals, bool, BSTR, CY,
// DATE, IDispatch, IUnknown; VT_EMPTY gives zero or an empty text):
// DISP_E_TYPEMISMATCH when it has no such form, DISP_E_OVERFLOW when the
// number does not fit.
HRESULT VariantChangeType(VARIANT* target, const VARIANT* source, uint16_t flags, VARTYPE type);
