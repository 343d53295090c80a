// The basic types of our in-process object model, under their Windows names:
// GUID, HRESULT and its codes, VARTYPE and the flag bits, DISPID, LCID.
//
// The model keeps the names, struct fields and result codes that callers
// written against OLE Automation expect; layouts and sizes are our own (no
// binary compatibility, no marshalling, everything runs in this process).
#pragma once

#include <cstdint>

struct GUID {
  uint32_t Data1;
  uint16_t Data2;
  uint16_t Data3;
  uint8_t Data4[8];

  friend bool operator==(const GUID&, const GUID&) = default;
};
static_assert(sizeof(GUID) == 16);
using IID = GUID;
using CLSID = GUID;
constexpr GUID GUID_NULL{};
constexpr IID IID_NULL{};

// Result codes: negative values are failures.
using HRESULT = int32_t;
constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
constexpr bool FAILED(HRESULT hr) { return hr < 0; }
constexpr HRESULT Hr(uint32_t code) { return static_cast<HRESULT>(code); }

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOTIMPL = Hr(0x80004001u);
constexpr HRESULT E_NOINTERFACE = Hr(0x80004002u);
constexpr HRESULT E_POINTER = Hr(0x80004003u);
constexpr HRESULT E_FAIL = Hr(0x80004005u);
constexpr HRESULT E_UNEXPECTED = Hr(0x8000FFFFu);
constexpr HRESULT E_ACCESSDENIED = Hr(0x80070005u);
constexpr HRESULT E_OUTOFMEMORY = Hr(0x8007000Eu);
constexpr HRESULT E_INVALIDARG = Hr(0x80070057u);
constexpr HRESULT DISP_E_UNKNOWNINTERFACE = Hr(0x80020001u);
constexpr HRESULT DISP_E_MEMBERNOTFOUND = Hr(0x80020003u);
constexpr HRESULT DISP_E_PARAMNOTFOUND = Hr(0x80020004u);
constexpr HRESULT DISP_E_TYPEMISMATCH = Hr(0x80020005u);
constexpr HRESULT DISP_E_UNKNOWNNAME = Hr(0x80020006u);
constexpr HRESULT DISP_E_NONAMEDARGS = Hr(0x80020007u);
constexpr HRESULT DISP_E_BADVARTYPE = Hr(0x80020008u);
constexpr HRESULT DISP_E_EXCEPTION = Hr(0x80020009u);
constexpr HRESULT DISP_E_OVERFLOW = Hr(0x8002000Au);
constexpr HRESULT DISP_E_BADINDEX = Hr(0x8002000Bu);
constexpr HRESULT DISP_E_BADPARAMCOUNT = Hr(0x8002000Eu);
constexpr HRESULT DISP_E_PARAMNOTOPTIONAL = Hr(0x8002000Fu);
constexpr HRESULT TYPE_E_ELEMENTNOTFOUND = Hr(0x8002802Bu);
constexpr HRESULT TYPE_E_LIBNOTREGISTERED = Hr(0x8002801Du);
constexpr HRESULT TYPE_E_UNSUPFORMAT = Hr(0x80028019u);
constexpr HRESULT TYPE_E_INVALIDSTATE = Hr(0x80028029u);
constexpr HRESULT TYPE_E_CANTLOADLIBRARY = Hr(0x80029C4Au);
constexpr HRESULT REGDB_E_CLASSNOTREG = Hr(0x80040154u);
constexpr HRESULT CO_E_CLASSSTRING = Hr(0x800401F3u);
constexpr HRESULT CO_E_IIDSTRING = Hr(0x800401F4u);
constexpr HRESULT MK_E_UNAVAILABLE = Hr(0x800401E3u);

using LCID = uint32_t;
using DISPID = int32_t;
using MEMBERID = DISPID;
constexpr DISPID DISPID_VALUE = 0;
constexpr DISPID DISPID_UNKNOWN = -1;
constexpr DISPID DISPID_PROPERTYPUT = -3;
constexpr LCID LOCALE_SYSTEM_DEFAULT = 0x800;

using VARTYPE = uint16_t;
enum VARENUM : VARTYPE {
  VT_EMPTY = 0,
  VT_NULL = 1,
  VT_I2 = 2,
  VT_I4 = 3,
  VT_R4 = 4,
  VT_R8 = 5,
  VT_CY = 6,
  VT_DATE = 7,
  VT_BSTR = 8,
  VT_DISPATCH = 9,
  VT_ERROR = 10,
  VT_BOOL = 11,
  VT_VARIANT = 12,
  VT_UNKNOWN = 13,
  VT_DECIMAL = 14,
  VT_I1 = 16,
  VT_UI1 = 17,
  VT_UI2 = 18,
  VT_UI4 = 19,
  VT_I8 = 20,
  VT_UI8 = 21,
  VT_INT = 22,
  VT_UINT = 23,
  VT_VOID = 24,
  VT_HRESULT = 25,
  VT_PTR = 26,
  VT_SAFEARRAY = 27,
  VT_CARRAY = 28,
  VT_USERDEFINED = 29,
  VT_LPSTR = 30,
  VT_LPWSTR = 31,
  VT_RECORD = 36,
  VT_ARRAY = 0x2000,
  VT_BYREF = 0x4000,
  VT_TYPEMASK = 0xFFF,
};

using VARIANT_BOOL = int16_t;
constexpr VARIANT_BOOL VARIANT_TRUE = -1;
constexpr VARIANT_BOOL VARIANT_FALSE = 0;
using DATE = double;
using SCODE = int32_t;

// Class contexts of CoCreateInstance; only the in-process server is served.
constexpr uint32_t CLSCTX_INPROC_SERVER = 1;
constexpr uint32_t CLSCTX_LOCAL_SERVER = 4;
constexpr uint32_t CLSCTX_REMOTE_SERVER = 16;

// Invoke flags (also the INVOKEKIND of member descriptions).
constexpr uint16_t DISPATCH_METHOD = 1;
constexpr uint16_t DISPATCH_PROPERTYGET = 2;
constexpr uint16_t DISPATCH_PROPERTYPUT = 4;
constexpr uint16_t DISPATCH_PROPERTYPUTREF = 8;
