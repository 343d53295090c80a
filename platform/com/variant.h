// VARIANT, CY and DECIMAL: the tagged value of our object model.
//
// The `vt` tag says which union member holds the value; VT_BYREF values point
// at storage the caller owns; VT_ARRAY values hold a SAFEARRAY of their
// element type. A VARIANT owns what it holds (a BSTR, an interface reference,
// an array) until VariantClear frees it, except for by-reference values.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/com/bstr.h"
#include "platform/com/com_types.h"

class IUnknown;
class IDispatch;
struct SAFEARRAY;

// Currency: a 64-bit integer of ten-thousandths.
struct CY {
  int64_t int64;
};

// A 96-bit unsigned integer with a sign and a power-of-ten scale (0..28).
struct DECIMAL {
  uint8_t scale;
  uint8_t sign;  // 0x80 for negative
  uint32_t Hi32;
  uint64_t Lo64;
};
constexpr uint8_t DECIMAL_NEG = 0x80;

struct VARIANT {
  VARTYPE vt;
  union {
    int64_t llVal;
    uint64_t ullVal;
    int32_t lVal;
    uint32_t ulVal;
    int32_t intVal;
    uint32_t uintVal;
    int16_t iVal;
    uint16_t uiVal;
    int8_t cVal;
    uint8_t bVal;
    float fltVal;
    double dblVal;
    VARIANT_BOOL boolVal;
    SCODE scode;
    CY cyVal;
    DATE date;
    DECIMAL decVal;
    BSTR bstrVal;
    IUnknown* punkVal;
    IDispatch* pdispVal;
    SAFEARRAY* parray;
    // By reference (VT_BYREF | the type).
    int16_t* piVal;
    int32_t* plVal;
    uint8_t* pbVal;
    uint16_t* puiVal;
    uint32_t* pulVal;
    float* pfltVal;
    double* pdblVal;
    VARIANT_BOOL* pboolVal;
    SCODE* pscode;
    CY* pcyVal;
    DATE* pdate;
    DECIMAL* pdecVal;
    BSTR* pbstrVal;
    IUnknown** ppunkVal;
    IDispatch** ppdispVal;
    SAFEARRAY** pparray;
    VARIANT* pvarVal;
    void* byref;
  };
};

void VariantInit(VARIANT* value);
// Frees what the VARIANT owns and leaves it VT_EMPTY. DISP_E_BADVARTYPE for a
// tag this model does not know (the VARIANT is left alone).
HRESULT VariantClear(VARIANT* value);
// A deep copy into `target` (cleared first): BSTRs and arrays duplicated,
// interfaces with a new reference; by-reference values copy the pointer.
HRESULT VariantCopy(VARIANT* target, const VARIANT* source);
// Memory handed across an interface (an [out] buffer the receiver frees).
void* CoTaskMemAlloc(size_t size);
void CoTaskMemFree(void* block);
