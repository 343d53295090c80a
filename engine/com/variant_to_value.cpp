// VARIANTs and SAFEARRAYs into values.
#include <cmath>
#include <cstring>

#include "engine/com/com_variant.h"
#include "engine/com/gcom_obj_instance.h"
#include "engine/foundation/errors/assertion.h"
#include "engine/foundation/time/gdatetime.h"
#include "engine/values/model/zen_list.h"
#include "platform/com/safe_array.h"

namespace {

constexpr double kDateOffset = 2415019;  // the engine's day number of VT_DATE 0

// Callers pass precision 0 for integers, 4 for currency, the scale for decimals and -1 for
// floating-point types.
refptr<ZenItemData> Number(double value, int precision) { return new ZenItemData(value, precision); }

refptr<ZenItemData> Text(BSTR text) {
  const std::string narrow = BstrToSystemText(text);
  return new ZenItemData(narrow.c_str(), static_cast<int>(narrow.size()), false);
}

// A null interface gives the same empty value as VT_EMPTY. The instance takes its own reference,
// so the VARIANT or array that was read keeps the one it has.
refptr<ZenItemData> Object(IUnknown* object, bool is_dispatch, bool msxml) {
  if (!object) return new ZenItemData();
  refptr<GComObjInstance> instance = is_dispatch ? new GComObjInstance(static_cast<IDispatch*>(object), nullptr)
                                                 : new GComObjInstance(object, nullptr);
  // The flag belongs to the class, not to this instance, so calls on other objects that share the
  // class also go through the COM critical section.
  if (msxml) instance->GetClass().SetMsxml();
  return new ZenItemData(instance.get());
}

refptr<ZenItemData> Decimal(const DECIMAL& value) {
  // The 96-bit integer is put together as Hi32 * 2^64 + Lo64, then signed and scaled: Lo64 12345
  // with scale 2 and a sign gives -123.45 with precision 2. Digits beyond what a double holds are
  // rounded.
  double number = static_cast<double>(value.Hi32) * 18446744073709551616.0 + static_cast<double>(value.Lo64);
  if (value.sign != 0) number = -number;
  if (value.scale != 0) number /= std::pow(10.0, value.scale);
  return Number(number, value.scale);
}

refptr<ZenItemData> Date(double date) {
  auto* converted = new GDateTime();
  // VT_DATE 1.5 becomes the engine's day 2415020.5.
  converted->SetDouble(date + kDateOffset, 0);
  return new ZenItemData(converted);
}

// One element of an array of `type` at `element`.
refptr<ZenItemData> Element(const void* element, VARTYPE type) {
  switch (type) {
    case VT_I2: return Number(*static_cast<const int16_t*>(element), 0);
    case VT_I4: case VT_INT: return Number(*static_cast<const int32_t*>(element), 0);
    case VT_UI2: return Number(*static_cast<const uint16_t*>(element), 0);
    case VT_UI4: return Number(*static_cast<const uint32_t*>(element), 0);
    case VT_BSTR: return Text(*static_cast<const BSTR*>(element));
    case VT_DISPATCH: return Object(*static_cast<IUnknown* const*>(element), true, false);
    case VT_UNKNOWN: return Object(*static_cast<IUnknown* const*>(element), false, false);
    // An element may itself hold an array or an object, so it goes through the full conversion
    // again.
    case VT_VARIANT: return VariantToZenItemData(*static_cast<const VARIANT*>(element), false);
    default: return nullptr;
  }
}

// The list of dimension `dim` (0 the left-most) whose elements start at
// `position`; strides[d] is the distance between neighbours of dimension d.
refptr<ZenItemData> Level(const SAFEARRAY& array, VARTYPE type, const std::vector<uint32_t>& counts,
                          const std::vector<uint64_t>& strides, size_t dim, uint64_t position) {
  // Calls itself once per entry of each outer dimension and reads elements only at the last one.
  // For a 2 by 3 array with strides 1 and 2, row 1 starts at position 1 and reads positions 1, 3
  // and 5.
  refptr<ZenItemData> list = new ZenItemData();
  list->SetList();
  ZenList* items = list->GetList();
  items->Reserve(static_cast<int>(counts[dim]));
  const auto* data = static_cast<const unsigned char*>(array.pvData);
  for (uint32_t i = 0; i < counts[dim]; ++i) {
    const uint64_t at = position + i * strides[dim];
    refptr<ZenItemData> item = dim + 1 == counts.size() ? Element(data + at * array.cbElements, type)
                                                        : Level(array, type, counts, strides, dim + 1, at);
    items->Append(item.get(), GStr());
  }
  return list;
}

refptr<ZenItemData> ByteArray(const SAFEARRAY* array) {
  G_ASSERT(array != nullptr, "com_variant");
  // Binary data has one length only, so a byte array of more dimensions is reported as not
  // convertible.
  if (array->cDims != 1) return nullptr;
  return new ZenItemData(array->pvData, static_cast<int>(array->rgsabound[0].cElements));
}

}  // namespace

refptr<ZenItemData> SafeArrayToZenItemData(SAFEARRAY* array, VARTYPE element_type) {
  const uint32_t esize = array ? array->cbElements : 0;
  const uint32_t wsize = SafeArrayElementSize(element_type == VT_INT ? VARTYPE{VT_I4} : element_type);
  // Reading with the wrong element size would walk off the data. A null array has size 0 and is
  // stopped here as well; the test of wsize catches it even when the wanted size is also 0, before
  // the array is dereferenced below.
  if (esize != wsize || wsize == 0) ThrowAssertion("esize==wsize", "com_variant", __LINE__);
  const size_t dims = array->cDims;
  std::vector<uint32_t> counts(dims);
  std::vector<uint64_t> strides(dims);
  uint64_t stride = 1;
  // A 2 by 3 array stores its bounds as 3, 2; the loop makes counts 2, 3 and strides 1, 2, which
  // is the layout ListToSafeArray writes.
  for (size_t d = 0; d < dims; ++d) {  // natural order: the stored bounds reversed
    counts[d] = array->rgsabound[dims - 1 - d].cElements;
    strides[d] = stride;
    stride *= counts[d];
  }
  return Level(*array, element_type, counts, strides, 0, 0);
}

// A null result means that the type has no conversion, while VT_EMPTY and VT_NULL give an empty
// value. The VARIANT is only read; freeing it stays with the caller.
refptr<ZenItemData> VariantToZenItemData(const VARIANT& value, bool msxml) {
  const bool by_reference = (value.vt & VT_BYREF) != 0;
  const VARTYPE type = value.vt & ~VT_BYREF;
  if (type & VT_ARRAY) {
    SAFEARRAY* array = by_reference ? (value.pparray ? *value.pparray : nullptr) : value.parray;
    const VARTYPE element = type & VT_TYPEMASK;
    switch (element) {
      case VT_UI1: return ByteArray(array);
      case VT_I2: case VT_I4: case VT_UI2: case VT_UI4: case VT_BSTR: case VT_DISPATCH: case VT_VARIANT:
      case VT_UNKNOWN:
        return SafeArrayToZenItemData(array, element);
      case VT_INT: return SafeArrayToZenItemData(array, VT_I4);
      default: return nullptr;
    }
  }
  // The scalar, read in place or through the reference.
  const auto read = [&](const auto& direct, const auto* pointer) { return by_reference ? *pointer : direct; };
  switch (type) {
    case VT_EMPTY: case VT_NULL: return by_reference ? nullptr : new ZenItemData();
    case VT_I2: return Number(read(value.iVal, value.piVal), 0);
    case VT_I4: case VT_INT: return Number(read(value.lVal, value.plVal), 0);
    case VT_UI1: return Number(read(value.bVal, value.pbVal), 0);
    case VT_UI2: return Number(read(value.uiVal, value.puiVal), 0);
    case VT_UI4: return Number(read(value.ulVal, value.pulVal), 0);
    case VT_R4: return Number(read(value.fltVal, value.pfltVal), -1);
    case VT_R8: return Number(read(value.dblVal, value.pdblVal), -1);
    // Currency is a 64-bit integer in units of 1/10000: 12345 means 1.2345.
    case VT_CY: return Number(static_cast<double>(read(value.cyVal, value.pcyVal).int64) / 10000, 4);
    case VT_DECIMAL: return Decimal(read(value.decVal, value.pdecVal));
    case VT_DATE: return Date(read(value.date, value.pdate));
    case VT_BSTR: return Text(read(value.bstrVal, value.pbstrVal));
    // VARIANT_TRUE is -1, so the test is for anything but 0.
    case VT_BOOL: return new ZenItemData(read(value.boolVal, value.pboolVal) != 0);
    case VT_DISPATCH: return Object(read(value.pdispVal, value.ppdispVal), true, msxml);
    case VT_UNKNOWN: return Object(read(value.punkVal, value.ppunkVal), false, msxml);
    case VT_VARIANT:
      // A VARIANT inside a VARIANT exists only by reference. The MSXML flag is not handed on to
      // the inner value.
      if (by_reference && value.pvarVal) return VariantToZenItemData(*value.pvarVal, false);
      return nullptr;
    default: return nullptr;
  }
}
