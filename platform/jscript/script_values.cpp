/*
 * Converts values in both directions between Duktape's stack and VARIANTs. Outbound,
 * ScriptValueToVariant switches on the script type; objects are tried first as Dates, then as
 * wrappers carrying a dispatch pointer. Inbound, PushVariant follows references and pushes by
 * type, handing arrays to PushArray, which calls PushVariant again for the elements. The helpers
 * leave the stack balanced, apart from the one value a successful push adds. Dates go through
 * local time both ways, because a VT_DATE carries no time zone.
 */
#include "platform/jscript/script_values.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>

#include "platform/com/dispatch.h"
#include "platform/com/dispatch_table.h"
#include "platform/com/safe_array.h"
#include "platform/com/variant.h"

namespace {

// OLE dates count days from 1899-12-30; Unix time from 1970-01-01.
constexpr double kUnixEpochOleDay = 25569.0;
// 24 * 60 * 60 * 1000, the length of one OLE day.
constexpr double kMsPerDay = 86400000.0;

// Encodes one UTF-16 unit by itself, without pairing surrogates. 0x00E9 becomes C3 A9, and the
// lone surrogate 0xD83D becomes ED A0 BD, which ScriptTextToUtf16 decodes back to the same unit.
void AppendUnit(std::string& out, uint32_t unit) {
  if (unit < 0x80) {
    out += static_cast<char>(unit);
  } else if (unit < 0x800) {
    out += static_cast<char>(0xC0 | (unit >> 6));
    out += static_cast<char>(0x80 | (unit & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (unit >> 12));
    out += static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (unit & 0x3F));
  }
}

// Compares against the global Date constructor, which is pushed for the test and popped again.
// That push shifts positions counted from the top, so index has to count from the bottom of the
// stack.
bool IsDate(duk_context* context, duk_idx_t index) {
  if (!duk_is_object(context, index)) return false;
  duk_get_global_string(context, "Date");
  const bool date = duk_instanceof(context, index, -1);
  duk_pop(context);
  return date;
}

// A Date's time value as local milliseconds since the Unix epoch.
double LocalMsOfDate(duk_context* context, duk_idx_t index) {
  // The copy serves as the object for duk_call_prop, which replaces the key with the result;
  // popping two then removes both result and copy.
  duk_dup(context, index);
  duk_push_string(context, "getTime");
  duk_call_prop(context, -2, 0);
  const double utc_ms = duk_get_number(context, -1);
  duk_pop_2(context);
  // An invalid Date has NaN as its time, which must not reach the cast to time_t.
  if (std::isnan(utc_ms)) return utc_ms;
  // Floor rather than truncation keeps the millisecond remainder positive before 1970: -1500 ms
  // gives -2 seconds and a remainder of 500.
  const double seconds = std::floor(utc_ms / 1000.0);
  const time_t when = static_cast<time_t>(seconds);
  struct tm local;
  localtime_r(&when, &local);
  // Reading the local clock fields as if they were UTC adds the zone offset to the count. At
  // UTC+2, 1500 ms becomes 01.01.1970 02:00:01 and so 7201500 ms.
  const double local_seconds = static_cast<double>(timegm(&local));
  return local_seconds * 1000.0 + (utc_ms - seconds * 1000.0);
}

// Local milliseconds to the UTC time value a Date holds.
double UtcMsOfLocal(double local_ms) {
  const double seconds = std::floor(local_ms / 1000.0);
  const time_t as_utc = static_cast<time_t>(seconds);
  struct tm fields;
  gmtime_r(&as_utc, &fields);
  // The reverse trick: gmtime_r splits the local count into clock fields, and mktime reads them in
  // the local zone. The -1 makes mktime work out itself whether daylight saving time applies on
  // that date. At UTC+2, 7201500 ms gives 1500 again.
  fields.tm_isdst = -1;
  const double utc_seconds = static_cast<double>(mktime(&fields));
  return utc_seconds * 1000.0 + (local_ms - seconds * 1000.0);
}

bool PushArray(duk_context* context, const VARIANT& value) {
  SAFEARRAY* array = value.vt & VT_BYREF ? *value.pparray : value.parray;
  // Refused before anything is pushed, which keeps PushVariant's promise of an untouched stack on
  // failure.
  if (!array || SafeArrayGetDim(array) != 1) return false;
  int32_t lower = 0;
  // With these starting bounds the loop does not run if the bounds cannot be read, and the script
  // gets an empty array.
  int32_t upper = -1;
  SafeArrayGetLBound(array, 1, &lower);
  SafeArrayGetUBound(array, 1, &upper);
  const VARTYPE element = static_cast<VARTYPE>(value.vt & VT_TYPEMASK);
  duk_push_array(context);
  for (int32_t i = lower; i <= upper; ++i) {
    void* element_at = nullptr;
    bool pushed = false;
    if (SUCCEEDED(SafeArrayPtrOfIndex(array, &i, &element_at))) {
      if (element == VT_VARIANT) {
        pushed = PushVariant(context, *static_cast<const VARIANT*>(element_at));
      } else {
        VARIANT cell;  // borrows the element: nothing of it is freed here
        VariantInit(&cell);
        cell.vt = element;
        // The union's members share one address, so copying the raw bytes fills the member that
        // the element type reads; a VT_I2 element copies two bytes into iVal.
        std::memcpy(&cell.llVal, element_at, std::min<size_t>(SafeArrayElementSize(element), sizeof cell.decVal));
        pushed = PushVariant(context, cell);
      }
    }
    // An element without a script form becomes undefined, so the following put has exactly one
    // value to take and later elements keep their positions.
    if (!pushed) duk_push_undefined(context);
    // Script arrays start at 0 whatever the lower bound is: bounds 1 to 3 fill indexes 0 to 2.
    duk_put_prop_index(context, -2, static_cast<duk_uarridx_t>(i - lower));
  }
  return true;
}

}  // namespace

std::string Utf16ToScriptText(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char16_t unit : text) AppendUnit(out, unit);
  return out;
}

std::u16string ScriptTextToUtf16(std::string_view text) {
  std::u16string out;
  // Enough in every case, since no sequence yields more units than it has bytes.
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    // The lead byte alone decides the length: below 0x80 one byte, below 0xE0 two, below 0xF0
    // three, otherwise four.
    size_t length = byte < 0x80 ? 1 : byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
    if (byte >= 0x80 && byte < 0xC0) length = 1;  // a stray continuation byte
    // A sequence cut off by the end of the text is shortened, so the loop below does not read past
    // it. A lead byte left alone this way becomes 0xFFFD.
    if (i + length > text.size()) length = text.size() - i;
    uint32_t code = length == 1 ? (byte < 0x80 ? byte : 0xFFFD)
                    : length == 2 ? byte & 0x1F
                    : length == 3 ? byte & 0x0F
                                  : byte & 0x07;
    for (size_t k = 1; k < length; ++k) code = (code << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    // Only four-byte sequences get this high, and they need a surrogate pair: 0x1F600 leaves
    // 0xF600, which splits into 0xD83D and 0xDE00. Surrogates that were encoded singly take the
    // other branch unchanged.
    if (code >= 0x10000) {
      code -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (code >> 10));
      out += static_cast<char16_t>(0xDC00 + (code & 0x3FF));
    } else {
      out += static_cast<char16_t>(code);
    }
    i += length;
  }
  return out;
}

bool ScriptValueToVariant(duk_context* context, duk_idx_t index, VARIANT& out) {
  switch (duk_get_type(context, index)) {
    case DUK_TYPE_NONE:
    case DUK_TYPE_UNDEFINED:
      out.vt = VT_EMPTY;
      return true;
    case DUK_TYPE_NULL:
      out.vt = VT_NULL;
      return true;
    case DUK_TYPE_BOOLEAN:
      out.vt = VT_BOOL;
      out.boolVal = duk_get_boolean(context, index) ? VARIANT_TRUE : VARIANT_FALSE;
      return true;
    case DUK_TYPE_NUMBER: {
      const double number = duk_get_number(context, index);
      // NaN fails the first comparison and the infinities fail the range, so both go out as VT_R8.
      // So does negative zero, whose sign an integer would lose. 3.0 becomes VT_I4, 2147483648
      // becomes VT_R8.
      if (number == std::trunc(number) && number >= -2147483648.0 && number <= 2147483647.0 &&
          !(number == 0 && std::signbit(number))) {
        out.vt = VT_I4;
        out.lVal = static_cast<int32_t>(number);
      } else {
        out.vt = VT_R8;
        out.dblVal = number;
      }
      return true;
    }
    case DUK_TYPE_STRING: {
      duk_size_t length = 0;
      const char* bytes = duk_get_lstring(context, index, &length);
      const std::u16string text = ScriptTextToUtf16(std::string_view(bytes, length));
      out.vt = VT_BSTR;
      // Allocated by length, so zero characters inside the string survive. The BSTR belongs to
      // out.
      out.bstrVal = SysAllocStringLen(text.data(), static_cast<uint32_t>(text.size()));
      return true;
    }
    case DUK_TYPE_OBJECT: {
      // Tested before the dispatch key, so a Date always goes out as a date.
      if (IsDate(context, index)) {
        const double local_ms = LocalMsOfDate(context, index);
        // An invalid Date has no VT_DATE form, so the conversion fails.
        if (std::isnan(local_ms)) return false;
        out.vt = VT_DATE;
        out.date = local_ms / kMsPerDay + kUnixEpochOleDay;
        return true;
      }
      if (!duk_get_prop_string(context, index, SCRIPT_DISPATCH_KEY)) {
        // Duktape pushes undefined even for a missing property, so the pop is needed on this path
        // too.
        duk_pop(context);
        return false;
      }
      auto* dispatch = static_cast<IDispatch*>(duk_get_pointer(context, -1));
      duk_pop(context);
      if (!dispatch) return false;
      // The wrapper keeps its own reference; this one belongs to out and is released when out is
      // cleared.
      dispatch->AddRef();
      out.vt = VT_DISPATCH;
      out.pdispVal = dispatch;
      return true;
    }
    default:
      return false;
  }
}

bool PushVariant(duk_context* context, const VARIANT& value) {
  // Tested first, because the array flag is combined with the element type and would match no case
  // below.
  if (value.vt & VT_ARRAY) return PushArray(context, value);
  // The inner VARIANT may itself be an array or a reference, so it goes through the whole function
  // again.
  if (value.vt == (VT_BYREF | VT_VARIANT)) return value.pvarVal && PushVariant(context, *value.pvarVal);
  const bool by_reference = value.vt & VT_BYREF;
  VARIANT plain;
  VariantInit(&plain);
  // Copies the referenced value into plain so that one switch serves both forms. The copy is
  // shallow: a string or object still belongs to the caller, and plain is not cleared.
  if (by_reference) {
    plain.vt = static_cast<VARTYPE>(value.vt & ~VT_BYREF);
    switch (plain.vt) {
      case VT_I2: plain.iVal = *value.piVal; break;
      case VT_I4: plain.lVal = *value.plVal; break;
      case VT_R4: plain.fltVal = *value.pfltVal; break;
      case VT_R8: plain.dblVal = *value.pdblVal; break;
      case VT_BOOL: plain.boolVal = *value.pboolVal; break;
      case VT_DATE: plain.date = *value.pdate; break;
      case VT_BSTR: plain.bstrVal = *value.pbstrVal; break;
      case VT_CY: plain.cyVal = *value.pcyVal; break;
      case VT_DISPATCH: plain.pdispVal = *value.ppdispVal; break;
      default: return false;
    }
  }
  const VARIANT& v = by_reference ? plain : value;
  switch (v.vt) {
    case VT_EMPTY: duk_push_undefined(context); return true;
    case VT_NULL: duk_push_null(context); return true;
    case VT_BOOL: duk_push_boolean(context, v.boolVal != 0); return true;
    case VT_I1: duk_push_int(context, v.cVal); return true;
    case VT_UI1: duk_push_uint(context, v.bVal); return true;
    case VT_I2: duk_push_int(context, v.iVal); return true;
    case VT_UI2: duk_push_uint(context, v.uiVal); return true;
    case VT_I4:
    case VT_INT: duk_push_int(context, v.lVal); return true;
    case VT_UI4:
    case VT_UINT: duk_push_uint(context, v.ulVal); return true;
    case VT_I8: duk_push_number(context, static_cast<double>(v.llVal)); return true;
    case VT_UI8: duk_push_number(context, static_cast<double>(v.ullVal)); return true;
    case VT_R4: duk_push_number(context, v.fltVal); return true;
    case VT_R8: duk_push_number(context, v.dblVal); return true;
    // Currency is an integer scaled by 10000, so 12500 is pushed as 1.25.
    case VT_CY: duk_push_number(context, static_cast<double>(v.cyVal.int64) / 10000.0); return true;
    case VT_DECIMAL: {
      VARIANT real;
      VariantInit(&real);
      // Converted before any push, so a failure leaves the stack as it was.
      if (FAILED(VariantChangeType(&real, &v, 0, VT_R8))) return false;
      duk_push_number(context, real.dblVal);
      return true;
    }
    case VT_DATE: {
      const double local_ms = (v.date - kUnixEpochOleDay) * kMsPerDay;
      duk_get_global_string(context, "Date");
      // A fraction of a day is rarely exact in binary, so the product is rounded to whole
      // milliseconds first. The date 25569.5 gives 43200000, noon local time on the first day of
      // 1970.
      duk_push_number(context, UtcMsOfLocal(std::round(local_ms)));
      duk_new(context, 1);
      return true;
    }
    case VT_BSTR: {
      const std::string text =
          Utf16ToScriptText(std::u16string_view(v.bstrVal ? v.bstrVal : u"", SysStringLen(v.bstrVal)));
      duk_push_lstring(context, text.data(), text.size());
      return true;
    }
    default: return false;
  }
}
