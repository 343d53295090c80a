/*
 * Clears and copies VARIANTs by their tag, freeing or duplicating what the tag says is owned.
 * VariantClear first takes a short path for values that own nothing; other tags must pass
 * IsKnownTag. VariantCopy completes its copy before it clears the target through VariantClear, so
 * a failed copy leaves the target as it was.
 */
#include "platform/com/variant.h"

#include <cstdlib>

#include "platform/com/safe_array.h"
#include "platform/com/unknown.h"

namespace {

bool IsKnownScalar(VARTYPE type) {
  switch (type) {
    case VT_EMPTY: case VT_NULL: case VT_I2: case VT_I4: case VT_R4: case VT_R8: case VT_CY: case VT_DATE:
    case VT_BSTR: case VT_DISPATCH: case VT_ERROR: case VT_BOOL: case VT_UNKNOWN: case VT_DECIMAL: case VT_I1:
    case VT_UI1: case VT_UI2: case VT_UI4: case VT_I8: case VT_UI8: case VT_INT: case VT_UINT:
      return true;
    default:
      return false;
  }
}

bool IsKnownTag(VARTYPE tag) {
  const VARTYPE base = tag & VT_TYPEMASK;
  // VT_BYREF is tested first, so a reference to an array is judged by its element type alone and
  // never reaches SafeArrayElementSize.
  if (tag & VT_BYREF) return IsKnownScalar(base) || base == VT_VARIANT;
  if (tag & VT_ARRAY) return SafeArrayElementSize(base) != 0;
  return IsKnownScalar(base) && (tag & ~VT_TYPEMASK) == 0;
}

// The tags of numbers, dates and flags, which own nothing to free: most
// arguments and results, cleared without the full check.
bool OwnsNothing(VARTYPE tag) {
  return tag <= VT_DATE || tag == VT_ERROR || tag == VT_BOOL || tag == VT_DECIMAL || (tag >= VT_I1 && tag <= VT_UINT);
}

}  // namespace

void VariantInit(VARIANT* value) {
  value->vt = VT_EMPTY;
  value->llVal = 0;
}

HRESULT VariantClear(VARIANT* value) {
  if (!value) return E_INVALIDARG;
  if (OwnsNothing(value->vt)) {
    VariantInit(value);
    return S_OK;
  }
  if (!IsKnownTag(value->vt)) return DISP_E_BADVARTYPE;
  if (!(value->vt & VT_BYREF)) {
    if (value->vt & VT_ARRAY) {
      SafeArrayDestroy(value->parray);
    } else if (value->vt == VT_BSTR) {
      SysFreeString(value->bstrVal);
    } else if ((value->vt == VT_DISPATCH || value->vt == VT_UNKNOWN) && value->punkVal) {
      value->punkVal->Release();
    }
  }
  VariantInit(value);
  return S_OK;
}

HRESULT VariantCopy(VARIANT* target, const VARIANT* source) {
  if (!target || !source) return E_INVALIDARG;
  if (!IsKnownTag(source->vt)) return DISP_E_BADVARTYPE;
  // The bitwise copy already serves numbers and by-reference pointers; the branches below
  // duplicate or add a reference to what is owned. Working on a local also lets target and source
  // be the same VARIANT.
  VARIANT copy = *source;
  if (!(source->vt & VT_BYREF)) {
    if (source->vt & VT_ARRAY) {
      if (source->parray) {
        const HRESULT hr = SafeArrayCopy(source->parray, &copy.parray);
        if (FAILED(hr)) return hr;
      }
    } else if (source->vt == VT_BSTR && source->bstrVal) {
      copy.bstrVal = SysAllocStringLen(source->bstrVal, SysStringLen(source->bstrVal));
      if (!copy.bstrVal) return E_OUTOFMEMORY;
    } else if ((source->vt == VT_DISPATCH || source->vt == VT_UNKNOWN) && source->punkVal) {
      source->punkVal->AddRef();
    }
  }
  const HRESULT cleared = VariantClear(target);
  if (FAILED(cleared)) {
    // The copy already owns its duplicate or reference, which would leak here.
    VariantClear(&copy);
    return cleared;
  }
  *target = copy;
  return S_OK;
}

// malloc(0) may return null; asking for one byte keeps null as the sign of failure.
void* CoTaskMemAlloc(size_t size) { return std::malloc(size == 0 ? 1 : size); }

void CoTaskMemFree(void* block) { std::free(block); }
