// IDispatch: the late-bound call interface of automation objects, with
// DISPPARAMS and EXCEPINFO.
//
// Invoke takes its arguments last first (rgvarg[0] is the last argument);
// named arguments come first in rgvarg, their DISPIDs in rgdispidNamedArgs
// (a property put names its value DISPID_PROPERTYPUT). An omitted optional
// argument is VT_ERROR with DISP_E_PARAMNOTFOUND. DISP_E_EXCEPTION comes
// with an EXCEPINFO whose texts the caller frees; when pfnDeferredFillIn is
// set the caller calls it first to fill in the rest.
#pragma once

#include <cstdint>

#include "platform/com/unknown.h"
#include "platform/com/variant.h"

class ITypeInfo;

constexpr IID IID_IDispatch{0x00020400, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

struct DISPPARAMS {
  VARIANT* rgvarg;
  DISPID* rgdispidNamedArgs;
  uint32_t cArgs;
  uint32_t cNamedArgs;
};

struct EXCEPINFO {
  uint16_t wCode;
  uint16_t wReserved;
  BSTR bstrSource;
  BSTR bstrDescription;
  BSTR bstrHelpFile;
  uint32_t dwHelpContext;
  void* pvReserved;
  HRESULT (*pfnDeferredFillIn)(EXCEPINFO*);
  SCODE scode;
};

class IDispatch : public IUnknown {
 public:
  virtual HRESULT GetTypeInfoCount(uint32_t* count) = 0;
  virtual HRESULT GetTypeInfo(uint32_t index, LCID lcid, ITypeInfo** info) = 0;
  // Names match without regard to case; DISP_E_UNKNOWNNAME for an unknown one.
  virtual HRESULT GetIDsOfNames(const IID& iid, const char16_t* const* names, uint32_t count, LCID lcid,
                                DISPID* ids) = 0;
  virtual HRESULT Invoke(DISPID member, const IID& iid, LCID lcid, uint16_t flags, DISPPARAMS* params,
                         VARIANT* result, EXCEPINFO* exception, uint32_t* arg_error) = 0;
};
