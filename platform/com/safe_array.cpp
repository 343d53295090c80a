/*
 * Creates, copies, frees and indexes arrays whose header and element block are two separate heap
 * allocations. The array owns its elements: BSTRs, interface references and VARIANTs are released
 * with it and duplicated or referenced anew in a copy. Bounds come in left-most first but are
 * stored reversed, so code that takes a dimension number or an index list turns the order around
 * before reading them.
 */
#include "platform/com/safe_array.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/com/bstr.h"
#include "platform/com/unknown.h"
#include "platform/com/variant.h"

namespace {

constexpr uint64_t kMostBytes = uint64_t{1} << 31;

// The product of the counts, so one empty dimension makes the whole array empty.
uint64_t ElementCount(const SAFEARRAY* array) {
  uint64_t count = 1;
  for (uint32_t i = 0; i < array->cDims; ++i) count *= array->rgsabound[i].cElements;
  return count;
}

SAFEARRAY* AllocateHeader(uint32_t dims) {
  // The struct already contains one bound, hence dims - 1 more. `dims` must be at least 1, or the
  // unsigned subtraction wraps.
  const size_t size = sizeof(SAFEARRAY) + (dims - 1) * sizeof(SAFEARRAYBOUND);
  return static_cast<SAFEARRAY*>(std::calloc(1, size));
}

}  // namespace

uint32_t SafeArrayElementSize(VARTYPE type) {
  switch (type) {
    case VT_I1: case VT_UI1: return 1;
    case VT_I2: case VT_UI2: case VT_BOOL: return 2;
    case VT_I4: case VT_UI4: case VT_INT: case VT_UINT: case VT_R4: case VT_ERROR: return 4;
    case VT_R8: case VT_CY: case VT_DATE: case VT_I8: case VT_UI8: return 8;
    case VT_BSTR: return sizeof(BSTR);
    case VT_DISPATCH: case VT_UNKNOWN: return sizeof(IUnknown*);
    case VT_DECIMAL: return sizeof(DECIMAL);
    case VT_VARIANT: return sizeof(VARIANT);
    // SafeArrayCreate takes 0 as the sign to refuse the type.
    default: return 0;
  }
}

SAFEARRAY* SafeArrayCreate(VARTYPE type, uint32_t dims, const SAFEARRAYBOUND* bounds) {
  const uint32_t size = SafeArrayElementSize(type);
  if (size == 0 || dims == 0 || dims > 64 || !bounds) return nullptr;
  uint64_t count = 1;
  for (uint32_t i = 0; i < dims; ++i) {
    count *= bounds[i].cElements;
    // Checking after each dimension also prevents overflow: the bytes so far are at most 2^31, and
    // a further 32-bit count keeps the product below 2^63.
    if (count * size > kMostBytes) return nullptr;
  }
  SAFEARRAY* array = AllocateHeader(dims);
  if (!array) return nullptr;
  array->cDims = static_cast<uint16_t>(dims);
  array->cbElements = size;
  array->vt = type;
  // With three dimensions, bounds[0] goes to rgsabound[2] and bounds[2] to rgsabound[0].
  for (uint32_t i = 0; i < dims; ++i) array->rgsabound[dims - 1 - i] = bounds[i];
  // Zeroed bytes are empty VARIANTs and null BSTRs and pointers.
  array->pvData = std::calloc(count == 0 ? 1 : count, size);
  if (!array->pvData) {
    std::free(array);
    return nullptr;
  }
  return array;
}

SAFEARRAY* SafeArrayCreateVector(VARTYPE type, int32_t lower_bound, uint32_t count) {
  const SAFEARRAYBOUND bound{count, lower_bound};
  return SafeArrayCreate(type, 1, &bound);
}

HRESULT SafeArrayDestroy(SAFEARRAY* array) {
  if (!array) return S_OK;
  const uint64_t count = ElementCount(array);
  auto* bytes = static_cast<unsigned char*>(array->pvData);
  for (uint64_t i = 0; bytes && i < count; ++i) {
    void* element = bytes + i * array->cbElements;
    // Only types that own something need work here; plain numbers go away with the block.
    switch (array->vt) {
      case VT_BSTR: SysFreeString(*static_cast<BSTR*>(element)); break;
      case VT_DISPATCH:
      case VT_UNKNOWN:
        if (auto* object = *static_cast<IUnknown**>(element)) object->Release();
        break;
      case VT_VARIANT: VariantClear(static_cast<VARIANT*>(element)); break;
      default: break;
    }
  }
  std::free(array->pvData);
  std::free(array);
  return S_OK;
}

HRESULT SafeArrayCopy(const SAFEARRAY* source, SAFEARRAY** copy) {
  if (!source || !copy) return E_INVALIDARG;
  *copy = nullptr;
  SAFEARRAY* target = AllocateHeader(source->cDims);
  if (!target) return E_OUTOFMEMORY;
  // This also copies the source's lock count and data pointer. Both are replaced below, so the
  // copy starts unlocked and has its own block.
  std::memcpy(target, source, sizeof(SAFEARRAY) + (source->cDims - 1) * sizeof(SAFEARRAYBOUND));
  target->cLocks = 0;
  const uint64_t count = ElementCount(source);
  // Asks for at least one element, since calloc may return null for a size of zero, which the
  // check below would take for lack of memory.
  target->pvData = std::calloc(count == 0 ? 1 : count, source->cbElements);
  if (!target->pvData) {
    std::free(target);
    return E_OUTOFMEMORY;
  }
  const auto* from = static_cast<const unsigned char*>(source->pvData);
  auto* to = static_cast<unsigned char*>(target->pvData);
  for (uint64_t i = 0; i < count; ++i) {
    const void* element = from + i * source->cbElements;
    void* place = to + i * source->cbElements;
    if (source->vt == VT_VARIANT) {
      VariantCopy(static_cast<VARIANT*>(place), static_cast<const VARIANT*>(element));
    } else if (source->vt == VT_BSTR) {
      // Copying by stored length keeps NUL characters inside the text, and a null BSTR stays null.
      BSTR text = *static_cast<const BSTR*>(element);
      *static_cast<BSTR*>(place) = text ? SysAllocStringLen(text, SysStringLen(text)) : nullptr;
    } else {
      std::memcpy(place, element, source->cbElements);
      // Both arrays now hold the same pointer and each releases it when destroyed, so the copy
      // needs its own reference.
      if ((source->vt == VT_DISPATCH || source->vt == VT_UNKNOWN) && *static_cast<IUnknown* const*>(element)) {
        (*static_cast<IUnknown* const*>(element))->AddRef();
      }
    }
  }
  *copy = target;
  return S_OK;
}

uint32_t SafeArrayGetDim(const SAFEARRAY* array) { return array ? array->cDims : 0; }

uint32_t SafeArrayGetElemsize(const SAFEARRAY* array) { return array ? array->cbElements : 0; }

HRESULT SafeArrayGetVartype(const SAFEARRAY* array, VARTYPE* type) {
  if (!array || !type) return E_INVALIDARG;
  *type = array->vt;
  return S_OK;
}

HRESULT SafeArrayGetLBound(const SAFEARRAY* array, uint32_t dim, int32_t* bound) {
  if (!array || !bound) return E_INVALIDARG;
  // Dimension numbers start at 1. In a two-dimensional array, dimension 1 reads rgsabound[1] and
  // dimension 2 reads rgsabound[0].
  if (dim == 0 || dim > array->cDims) return DISP_E_BADINDEX;
  *bound = array->rgsabound[array->cDims - dim].lLbound;
  return S_OK;
}

HRESULT SafeArrayGetUBound(const SAFEARRAY* array, uint32_t dim, int32_t* bound) {
  if (!array || !bound) return E_INVALIDARG;
  if (dim == 0 || dim > array->cDims) return DISP_E_BADINDEX;
  // The upper bound is inclusive: lower bound 1 with 5 elements gives 5. An empty dimension gives
  // one less than its lower bound, so a loop from lower to upper runs zero times.
  const SAFEARRAYBOUND& stored = array->rgsabound[array->cDims - dim];
  *bound = stored.lLbound + static_cast<int32_t>(stored.cElements) - 1;
  return S_OK;
}

HRESULT SafeArrayAccessData(SAFEARRAY* array, void** data) {
  if (!array || !data) return E_INVALIDARG;
  // Each successful call must be paired with one SafeArrayUnaccessData, which takes the count down
  // again.
  ++array->cLocks;
  *data = array->pvData;
  return S_OK;
}

HRESULT SafeArrayUnaccessData(SAFEARRAY* array) {
  if (!array) return E_INVALIDARG;
  // Refusing an unmatched call keeps the unsigned count from wrapping below zero.
  if (array->cLocks == 0) return E_UNEXPECTED;
  --array->cLocks;
  return S_OK;
}

HRESULT SafeArrayPtrOfIndex(SAFEARRAY* array, const int32_t* indices, void** element) {
  if (!array || !indices || !element) return E_INVALIDARG;
  // Example with counts (3, 4), lower bounds 0 and indices (2, 1): the right-most dimension gives
  // 0·4 + 1 = 1, then the left-most gives 1·3 + 2 = 5, so 4-byte elements lie at byte 20.
  uint64_t offset = 0;
  // indices[0] is the left-most dimension, the fastest one: fold from the right.
  for (uint32_t dim = 0; dim < array->cDims; ++dim) {
    const SAFEARRAYBOUND& bound = array->rgsabound[dim];  // dimension cDims-1-dim
    // The subtraction is done in 64 bits because an index far from its lower bound, such as
    // 2147483647 from -1, does not fit in 32.
    const int64_t index = static_cast<int64_t>(indices[array->cDims - 1 - dim]) - bound.lLbound;
    if (index < 0 || index >= bound.cElements) return DISP_E_BADINDEX;
    offset = offset * bound.cElements + static_cast<uint64_t>(index);
  }
  *element = static_cast<unsigned char*>(array->pvData) + offset * array->cbElements;
  return S_OK;
}
