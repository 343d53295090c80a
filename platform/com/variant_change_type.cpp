/*
 * Converts a VARIANT to a requested type, for numbers by way of a double: NumberOf reads the
 * source, then IntegerTo or VariantChangeType itself checks and stores the result. Text,
 * interfaces and VT_VARIANT take paths of their own. A by-reference source is first read into a
 * local that only borrows, and the result is built in a second local that owns what it holds. The
 * target is replaced only after success, so a failure leaves it unchanged, and target and source
 * may be the same VARIANT.
 */
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>

#include "platform/com/dispatch_table.h"
#include "platform/com/name_case.h"

namespace {

// The value of a scalar VARIANT as a number; false when it has none.
bool NumberOf(const VARIANT& value, double& number) {
  switch (value.vt) {
    case VT_EMPTY: number = 0; return true;
    case VT_I1: number = value.cVal; return true;
    case VT_I2: number = value.iVal; return true;
    case VT_I4: case VT_INT: number = value.lVal; return true;
    case VT_UI1: number = value.bVal; return true;
    case VT_UI2: number = value.uiVal; return true;
    case VT_UI4: case VT_UINT: number = value.ulVal; return true;
    case VT_I8: number = static_cast<double>(value.llVal); return true;
    case VT_UI8: number = static_cast<double>(value.ullVal); return true;
    case VT_R4: number = value.fltVal; return true;
    case VT_R8: case VT_DATE: number = value.dblVal; return true;
    case VT_CY: number = static_cast<double>(value.cyVal.int64) / 10000; return true;
    case VT_BOOL: number = value.boolVal ? -1 : 0; return true;
    case VT_BSTR: {
      const std::string text = BstrToSystemText(value.bstrVal);
      // The words give the same numbers as VT_BOOL above, so the "True" that TextOf writes
      // converts back to -1.
      if (SameNameNoCase(text, "true")) return number = -1, true;
      if (SameNameNoCase(text, "false")) return number = 0, true;
      char* end = nullptr;
      number = std::strtod(text.c_str(), &end);
      // The whole text must be a number: "12x" stops strtod at the x and is refused. By then
      // number already holds 12, so callers must look at the result first.
      return !text.empty() && *end == '\0';
    }
    default: return false;
  }
}

// Rounds half to even, as Windows does, and checks the range.
HRESULT Integer(double number, double lowest, double highest, int64_t& integer) {
  // With the default rounding mode 2.5 gives 2 and 3.5 gives 4. Rounding comes before the range
  // check, so 255.4 fits VT_UI1 as 255, while 255.5 becomes 256 and overflows.
  const double rounded = std::nearbyint(number);
  // NaN compares false with both bounds, so it needs a test of its own.
  if (std::isnan(rounded) || rounded < lowest || rounded > highest) return DISP_E_OVERFLOW;
  integer = static_cast<int64_t>(rounded);
  return S_OK;
}

// On overflow the member is 0 and the tag is an integer type that owns nothing; the caller
// discards both because of the failed result. A type without a case, such as VT_DECIMAL, is a
// mismatch and leaves out untouched.
HRESULT IntegerTo(VARIANT& out, VARTYPE type, double number) {
  int64_t integer = 0;
  HRESULT result = S_OK;
  switch (type) {
    case VT_I1: result = Integer(number, INT8_MIN, INT8_MAX, integer); out.cVal = static_cast<int8_t>(integer); break;
    case VT_UI1: result = Integer(number, 0, UINT8_MAX, integer); out.bVal = static_cast<uint8_t>(integer); break;
    case VT_I2: result = Integer(number, INT16_MIN, INT16_MAX, integer); out.iVal = static_cast<int16_t>(integer); break;
    case VT_UI2: result = Integer(number, 0, UINT16_MAX, integer); out.uiVal = static_cast<uint16_t>(integer); break;
    case VT_I4: case VT_INT:
      result = Integer(number, INT32_MIN, INT32_MAX, integer);
      out.lVal = static_cast<int32_t>(integer);
      break;
    case VT_UI4: case VT_UINT:
      result = Integer(number, 0, UINT32_MAX, integer);
      out.ulVal = static_cast<uint32_t>(integer);
      break;
    // The bounds lie just inside the int64_t limits of about 9.223e18, since a double cannot hold
    // INT64_MAX exactly.
    case VT_I8: result = Integer(number, -9.2e18, 9.2e18, integer); out.llVal = integer; break;
    case VT_UI8: result = Integer(number, 0, 1.8e19, integer); out.ullVal = static_cast<uint64_t>(integer); break;
    default: return DISP_E_TYPEMISMATCH;
  }
  out.vt = type;
  return result;
}

BSTR TextOf(const VARIANT& value) {
  if (value.vt == VT_BSTR) return SysAllocStringLen(value.bstrVal, SysStringLen(value.bstrVal));
  if (value.vt == VT_BOOL) return SysAllocString(value.boolVal ? u"True" : u"False");
  double number = 0;
  if (!NumberOf(value, number)) return nullptr;
  // NumberOf accepts VT_EMPTY as 0, so without this test an empty value would become "0".
  if (value.vt == VT_EMPTY) return SysAllocString(u"");
  char text[32];
  // Fifteen significant digits hide binary noise: 0.1 + 0.2 prints as 0.3. A long result such as
  // -1.23456789012345e-308 takes 22 characters and fits the buffer.
  std::snprintf(text, sizeof text, "%.15g", number);
  return BstrFromSystemText(text);
}

}  // namespace

HRESULT VariantChangeType(VARIANT* target, const VARIANT* source, uint16_t, VARTYPE type) {
  if (!target || !source) return E_INVALIDARG;
  // A shallow copy: its pointers still belong to the source, so value must not be cleared.
  VARIANT value = *source;
  if (source->vt & VT_BYREF) {  // read through the reference
    // The VARIANT referred to may itself be by reference, so the conversion starts again with it;
    // a null pvarVal comes back as E_INVALIDARG.
    if ((source->vt & ~VT_BYREF) == VT_VARIANT) return VariantChangeType(target, source->pvarVal, 0, type);
    value.vt = source->vt & ~VT_BYREF;
    switch (value.vt) {
      case VT_I2: value.iVal = *source->piVal; break;
      case VT_I4: case VT_INT: value.lVal = *source->plVal; break;
      case VT_R8: case VT_DATE: value.dblVal = *source->pdblVal; break;
      case VT_BOOL: value.boolVal = *source->pboolVal; break;
      case VT_BSTR: value.bstrVal = *source->pbstrVal; break;
      case VT_DISPATCH: case VT_UNKNOWN: value.punkVal = *source->ppunkVal; break;
      default: return DISP_E_TYPEMISMATCH;
    }
  }
  VARIANT out;
  VariantInit(&out);
  HRESULT result = S_OK;
  double number = 0;
  switch (type) {
    // The result must own its contents, and value only borrows them, hence the deep copy.
    case VT_VARIANT: result = VariantCopy(&out, &value); break;
    case VT_BSTR:
      out.bstrVal = TextOf(value);
      out.vt = VT_BSTR;
      if (!out.bstrVal) result = DISP_E_TYPEMISMATCH;
      break;
    case VT_DISPATCH:
    case VT_UNKNOWN:
      if (value.vt == VT_EMPTY) {
        out.vt = type;
        out.punkVal = nullptr;
      } else if ((value.vt == VT_DISPATCH || value.vt == VT_UNKNOWN) && value.punkVal) {
        const IID& wanted = type == VT_DISPATCH ? IID_IDispatch : IID_IUnknown;
        result = value.punkVal->QueryInterface(wanted, reinterpret_cast<void**>(&out.punkVal));
        // The tag is set only on success, so after a failed query the VariantClear below finds
        // VT_EMPTY and releases nothing.
        if (SUCCEEDED(result)) out.vt = type;
        else result = DISP_E_TYPEMISMATCH;
      } else {
        result = DISP_E_TYPEMISMATCH;
      }
      break;
    default:
      if (!NumberOf(value, number)) {
        result = DISP_E_TYPEMISMATCH;
      } else if (type == VT_R8 || type == VT_DATE) {
        out.vt = type;
        out.dblVal = number;
      } else if (type == VT_R4) {
        if (std::fabs(number) > std::numeric_limits<float>::max()) result = DISP_E_OVERFLOW;
        out.vt = VT_R4;
        out.fltVal = static_cast<float>(number);
      } else if (type == VT_BOOL) {
        out.vt = VT_BOOL;
        out.boolVal = number != 0 ? VARIANT_TRUE : VARIANT_FALSE;
      } else if (type == VT_CY) {
        int64_t ten_thousandths = 0;
        // Currency keeps four decimals: 1.23456 becomes 12345.6 and is stored as 12346, which is
        // 1.2346.
        result = Integer(number * 10000, -9.2e18, 9.2e18, ten_thousandths);
        out.vt = VT_CY;
        out.cyVal.int64 = ten_thousandths;
      } else {
        result = IntegerTo(out, type, number);
      }
  }
  if (FAILED(result)) {
    VariantClear(&out);
    return result;
  }
  // This has to come after the last use of value: when target is the source, it frees what value
  // points at.
  VariantClear(target);
  *target = out;
  return S_OK;
}
