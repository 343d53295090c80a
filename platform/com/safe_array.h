// SAFEARRAY: the n-dimensional array of our object model.
//
// The bounds are stored last dimension first (rgsabound[0] is the right-most
// dimension) and the elements with the left-most index varying fastest, so
// element (i0, i1, ..., in-1) of counts (c0, c1, ...) lies at
// i0 + c0·(i1 + c1·(i2 + ...)), each index taken from its lower bound.
// Calls taking a dimension number count from 1 in the natural order (1 is
// the left-most). Element sizes are this process's: 8 for BSTR and
// interface pointers, sizeof(VARIANT) for VARIANT.
#pragma once

#include <cstdint>

#include "platform/com/com_types.h"

struct SAFEARRAYBOUND {
  uint32_t cElements;
  int32_t lLbound;
};

struct SAFEARRAY {
  uint16_t cDims;
  uint16_t fFeatures;
  uint32_t cbElements;
  uint32_t cLocks;
  void* pvData;
  VARTYPE vt;  // the element type
  SAFEARRAYBOUND rgsabound[1];  // cDims of them, last dimension first
};

// The size of one element of `type`, 0 for a type no array holds.
uint32_t SafeArrayElementSize(VARTYPE type);

// A new array of `dims` dimensions with the bounds given left-most first,
// elements zeroed (empty VARIANTs, null BSTRs and pointers); null for an
// element type no array holds, no dimension, or too many elements.
SAFEARRAY* SafeArrayCreate(VARTYPE type, uint32_t dims, const SAFEARRAYBOUND* bounds);
SAFEARRAY* SafeArrayCreateVector(VARTYPE type, int32_t lower_bound, uint32_t count);
// Frees the elements (BSTRs, references, VARIANTs) and the array.
HRESULT SafeArrayDestroy(SAFEARRAY* array);
// A deep copy, as VariantCopy copies.
HRESULT SafeArrayCopy(const SAFEARRAY* source, SAFEARRAY** copy);

uint32_t SafeArrayGetDim(const SAFEARRAY* array);
uint32_t SafeArrayGetElemsize(const SAFEARRAY* array);
HRESULT SafeArrayGetVartype(const SAFEARRAY* array, VARTYPE* type);
HRESULT SafeArrayGetLBound(const SAFEARRAY* array, uint32_t dim, int32_t* bound);
HRESULT SafeArrayGetUBound(const SAFEARRAY* array, uint32_t dim, int32_t* bound);
HRESULT SafeArrayAccessData(SAFEARRAY* array, void** data);
HRESULT SafeArrayUnaccessData(SAFEARRAY* array);
// The address of the element at `indices` (natural order, with their lower
// bounds); DISP_E_BADINDEX outside the bounds.
HRESULT SafeArrayPtrOfIndex(SAFEARRAY* array, const int32_t* indices, void** element);
