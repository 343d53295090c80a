// IErrorInfo: the error information a failing call leaves on its thread.
//
// A callee that fails may set it (SetErrorInfo); the caller takes it with
// GetErrorInfo, which clears it, so stale information never reaches a later
// failure. S_FALSE from GetErrorInfo means there is none.
#pragma once

#include <string_view>

#include "platform/com/unknown.h"
#include "platform/com/variant.h"

constexpr IID IID_IErrorInfo{0x1CF2B120, 0x547D, 0x101B, {0x8E, 0x65, 0x08, 0x00, 0x2B, 0x2B, 0xD1, 0x19}};

class IErrorInfo : public IUnknown {
 public:
  virtual HRESULT GetSource(BSTR* source) = 0;
  virtual HRESULT GetDescription(BSTR* description) = 0;
};

// Replaces the thread's error information (null clears it); takes a
// reference of its own.
HRESULT SetErrorInfo(uint32_t reserved, IErrorInfo* info);
// Hands the thread's error information to the caller, who releases it, and
// clears it; S_FALSE and null when there is none.
HRESULT GetErrorInfo(uint32_t reserved, IErrorInfo** info);

// A new error information of the two texts (system code page).
IErrorInfo* MakeErrorInfo(std::string_view source, std::string_view description);
