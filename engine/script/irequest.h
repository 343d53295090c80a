// IRequest: the automation interface of the request being served, as
// scripts and stylesheets see it (GetVariable, SetVariable, Write, Sleep,
// IsClientConnected, Eval), and the type library that describes it, which
// the engine's module carries.
#pragma once

#include "platform/com/dispatch.h"

constexpr IID IID_IRequest{0x5C8A31E0, 0x2F4B, 0x4E7D, {0x9A, 0x61, 0x3B, 0x0E, 0x7C, 0x52, 0xD4, 0x19}};

class IRequest : public IDispatch {
 public:
  virtual HRESULT GetVariable(BSTR name, VARIANT* value) = 0;
  virtual HRESULT SetVariable(BSTR name, VARIANT value, VARIANT_BOOL* done) = 0;
  virtual HRESULT Write(BSTR text, VARIANT_BOOL* done) = 0;
  virtual HRESULT Sleep(int32_t milliseconds, VARIANT_BOOL* done) = 0;
  virtual HRESULT IsClientConnected(VARIANT_BOOL* connected) = 0;
  virtual HRESULT Eval(BSTR expression, VARIANT* value) = 0;
};

// The library's text (the object model's form).
extern const char kRequestTypeLibrary[];
