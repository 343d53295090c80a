// Values into VARIANTs and SAFEARRAYs.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "engine/com/com_errors.h"
#include "engine/com/com_variant.h"
#include "engine/com/gcom_obj_instance.h"
#include "engine/foundation/time/gdatetime.h"
#include "engine/values/model/zen_list.h"
#include "platform/com/safe_array.h"

namespace {

// The engine's day number of VT_DATE 0, subtracted on the way out: day 2415020.5 becomes VT_DATE
// 1.5.
constexpr double kDateOffset = 2415019;

// The integer part truncated toward zero into 32 bits; -2147483648 outside
// that range (and for NaN).
int32_t TruncateToInt32(double number) {
  // Written as a negated range test because every comparison with NaN is false, which sends NaN
  // here too. Casting a double outside the range would be undefined behaviour. Inside it, -2.9
  // gives -2.
  if (!(number >= -2147483648.0 && number < 2147483648.0)) return INT32_MIN;
  return static_cast<int32_t>(number);
}

// VT_UI1 is not among them: a list never becomes a byte array, only strings and binary values do.
bool IsIntegerElement(VARTYPE type) {
  return type == VT_I2 || type == VT_I4 || type == VT_UI2 || type == VT_UI4 || type == VT_INT;
}

// The cell a by-reference array argument points at, holding `array`.
SAFEARRAY** NewArrayCell(SAFEARRAY* array) {
  // Allocated with CoTaskMemAlloc because FreeVariant gives the cell back with CoTaskMemFree.
  auto** cell = static_cast<SAFEARRAY**>(CoTaskMemAlloc(sizeof(SAFEARRAY*)));
  *cell = array;
  return cell;
}

// Whether `number` converted into `out` as `wanted` lost anything; false
// with `out` untouched for a type numbers do not convert to.
bool NumberToVariant(double number, VARIANT& out, VARTYPE wanted, bool& converted) {
  // Integer types are stored by way of the 32-bit value, and loss is found by comparing what was
  // stored with the original number. So 70000 as VT_I2 stores 4464 and reports a loss, and 2.5 as
  // VT_I4 stores 2 and reports one too.
  const int32_t integer = TruncateToInt32(number);
  converted = true;
  bool loss = std::isnan(number);
  switch (wanted) {
    case VT_I2:
      out.vt = VT_I2;
      out.iVal = static_cast<int16_t>(integer);
      return loss || number != out.iVal;
    case VT_I4:
      out.vt = VT_I4;
      out.lVal = integer;
      return loss || number != integer;
    case VT_INT:
    case kVarTypeEnum:
      out.vt = VT_INT;
      out.intVal = integer;
      return loss || number != integer;
    case VT_R4:
      out.vt = VT_R4;
      out.fltVal = static_cast<float>(number);
      // Widening back shows the rounding: 0.5 survives as a float, while 0.1 counts as a loss.
      return loss || number != static_cast<double>(out.fltVal);
    case VT_R8:
    case VT_VARIANT:
      out.vt = VT_R8;
      out.dblVal = number;
      // A double takes the number unchanged, so only NaN counts as a loss.
      return loss;
    case VT_UI1:
      out.vt = VT_UI1;
      out.bVal = static_cast<uint8_t>(integer);
      return loss || number != out.bVal;
    case VT_UI2:
      out.vt = VT_UI2;
      out.uiVal = static_cast<uint16_t>(integer);
      return loss || number != out.uiVal;
    case VT_UI4:
    case VT_UINT:
      out.vt = VT_UI4;
      out.ulVal = static_cast<uint32_t>(integer);
      return loss || number != static_cast<double>(out.ulVal);
    default:
      converted = false;
      return false;
  }
}

// A wanted type that no branch takes leaves out.vt alone, which ZenItemToVariantAs reports as not
// converted. Each branch sets vt only after the array exists, so when ListToSafeArray raises,
// `out` is not tagged as owning an array.
void ListToVariant(const ZenItem& item, VARIANT& out, VARTYPE wanted) {
  const ZenList* list = item.GetList();
  const VARTYPE element = wanted & VT_TYPEMASK;
  if ((wanted & VT_ARRAY) && !(wanted & VT_BYREF) && IsIntegerElement(element)) {
    out.parray = ListToSafeArray(list, element);
    out.vt = wanted;
  } else if (wanted == VT_VARIANT || wanted == (VT_ARRAY | VT_VARIANT)) {
    out.parray = ListToSafeArray(list, VT_VARIANT);
    out.vt = VT_ARRAY | VT_VARIANT;
  } else if (wanted == (VT_BYREF | VT_ARRAY | VT_VARIANT)) {
    // The array is built before the cell is allocated, so a list that raises leaves no cell
    // behind.
    out.pparray = NewArrayCell(ListToSafeArray(list, VT_VARIANT));
    out.vt = wanted;
  }
}

void BytesToVariant(const void* bytes, size_t length, VARIANT& out) {
  SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, static_cast<uint32_t>(length));
  // Without an array `out` keeps its type, and the caller sees a value that was not converted. A
  // length of 0 still gives a valid, empty array.
  if (!array) return;
  if (length != 0) std::memcpy(array->pvData, bytes, length);
  out.vt = VT_ARRAY | VT_UI1;
  out.parray = array;
}

void UndefToVariant(VARIANT& out, VARTYPE wanted) {
  if (wanted == VT_EMPTY || wanted == VT_NULL) {
    out.vt = wanted;
  } else if (wanted == VT_DISPATCH) {
    out.vt = VT_DISPATCH;
    out.pdispVal = nullptr;
  } else if (wanted == (VT_BYREF | VT_ARRAY | VT_VARIANT)) {
    out.vt = wanted;
    // The cell exists but holds a null array, so the called member has a place to store an array
    // of its own.
    out.pparray = NewArrayCell(nullptr);
  } else if (wanted != (VT_ARRAY | VT_VARIANT)) {  // no list to make an array of: not converted
    // VT_ERROR with DISP_E_PARAMNOTFOUND is Automation's mark for an omitted optional argument. An
    // undefined value for a VT_VARIANT or VT_BSTR parameter is therefore passed as left out.
    out.vt = VT_ERROR;
    out.scode = DISP_E_PARAMNOTFOUND;
  }
}

// Gives null for objects that are not COM instances. The pointer is borrowed, so callers that
// store it in a VARIANT call AddRef first.
IDispatch* DispatchOf(const ZenItem& item) {
  auto* instance = dynamic_cast<GComObjInstance*>(item.GetObject());
  return instance ? instance->GetDispatch() : nullptr;
}

[[noreturn]] void RaiseIllegalElementType(VARTYPE type) {
  refptr<GErrMsg> error = NewComError('W', 15);
  error->SetAttr("type", GStr::Format("%d/0x%X", type, type));
  error->SetAttr("typename", VarTypeName(type));
  RaiseComError(error);
}

[[noreturn]] void RaiseRagged() { RaiseComError(NewComError('S', 31)); }

// A missing item counts as ZEN_UNDEF, so it raises S032 in an integer array; a negative `required`
// accepts every type.
void CheckScalar(const ZenItem* item, int required) {
  const int type = item ? item->GetType() : ZEN_UNDEF;
  if (required < 0 || type == required) return;
  refptr<GErrMsg> error = NewComError('S', 32);
  error->SetAttr("instype", ZenTypeName(type));
  error->SetAttr("wanttype", ZenTypeName(required));
  RaiseComError(error);
}

void FillElement(const ZenItem* item, VARTYPE type, void* element) {
  if (type == VT_VARIANT) {
    // The result is ignored: an item that cannot be converted, like a missing one, leaves the
    // element VT_EMPTY, as SafeArrayCreate zeroed it.
    if (item) ZenItemToVariantAs(*item, *static_cast<VARIANT*>(element), VT_VARIANT);
    return;
  }
  const double number = item ? item->GetNumber() : 0;
  // The bound stays just below the int64_t limit so that the cast is defined; larger numbers,
  // infinities and NaN become 0. Narrowing then keeps the low bits without reporting a loss: 70000
  // in a VT_I2 element becomes 4464.
  const int64_t integer = std::isfinite(number) && std::fabs(number) < 9.2e18 ? static_cast<int64_t>(number) : 0;
  switch (type) {
    case VT_I2: *static_cast<int16_t*>(element) = static_cast<int16_t>(integer); break;
    case VT_UI2: *static_cast<uint16_t*>(element) = static_cast<uint16_t>(integer); break;
    case VT_UI4: *static_cast<uint32_t*>(element) = static_cast<uint32_t>(integer); break;
    // Only VT_I4 and VT_INT get here, since ListToSafeArray refuses the other types.
    default: *static_cast<int32_t*>(element) = static_cast<int32_t>(integer); break;
  }
}

}  // namespace

// Works in two passes over the list. The first checks shape and element types and raises before
// any array is allocated; the second fills the array and relies on those checks. A flat list gives
// one dimension, a list of equally long lists gives two.
SAFEARRAY* ListToSafeArray(const ZenList* list, VARTYPE element_type) {
  int required;
  if (IsIntegerElement(element_type)) {
    required = ZEN_NUMBER;
  } else if (element_type == VT_VARIANT) {
    required = -1;  // any
  } else {
    RaiseIllegalElementType(element_type);
  }
  const int count = list ? list->GetCount() : 0;
  // -1 means one dimension. 0 is different: the rows were lists but empty, and the array still
  // gets two dimensions.
  int inner = -1;  // the inner length once a list item was met
  for (int i = 0; i < count; ++i) {
    const refptr<ZenItem> item = list->GetItem(i);
    const ZenList* row = item ? item->GetList() : nullptr;
    if (!row) {
      if (inner >= 0) RaiseRagged();
      CheckScalar(item.get(), required);
      continue;
    }
    if (inner < 0 && i > 0) RaiseRagged();  // scalars before the first list
    if (inner >= 0 && row->GetCount() != inner) RaiseRagged();
    inner = row->GetCount();
    for (int j = 0; j < inner; ++j) {
      const refptr<ZenItem> cell = row->GetItem(j);
      if (cell && cell->GetList()) {
        refptr<GErrMsg> error = NewComError('W', 16);
        error->SetAttrNumber("maxdim", 2);
        RaiseComError(error);
      }
      CheckScalar(cell.get(), required);
    }
  }
  // With one dimension SafeArrayCreate reads only the first bound, so the cast of -1 in the second
  // has no effect.
  const SAFEARRAYBOUND bounds[2] = {{static_cast<uint32_t>(count), 0}, {static_cast<uint32_t>(inner), 0}};
  SAFEARRAY* array = SafeArrayCreate(element_type, inner >= 0 ? 2 : 1, bounds);
  if (!array) throw std::bad_alloc();
  auto* data = static_cast<unsigned char*>(array->pvData);
  for (int i = 0; i < count; ++i) {
    const refptr<ZenItem> item = list->GetItem(i);
    if (inner < 0) {
      FillElement(item.get(), element_type, data + static_cast<size_t>(i) * array->cbElements);
      continue;
    }
    for (int j = 0; j < inner; ++j) {  // element (i, j) at i + j*n: the first index fastest
      // For 2 rows of 3, element (0, 1) is at 0 + 1*2 = 2 and element (1, 2) at 1 + 2*2 = 5, the
      // last of the six.
      const size_t position = static_cast<size_t>(i) + static_cast<size_t>(j) * count;
      FillElement(item->GetList()->GetItem(j).get(), element_type, data + position * array->cbElements);
    }
  }
  return array;
}

// `out` must come in as VT_EMPTY: nothing here initialises it, and the final test takes a type
// still empty as not converted. VT_VARIANT as `wanted` lets the value choose its own natural type.
// After a loss `out` still holds the converted number.
int ZenItemToVariantAs(const ZenItem& item, VARIANT& out, VARTYPE wanted) {
  bool loss = false;
  switch (item.GetType()) {
    case ZEN_BOOL:
      if (wanted == VT_BOOL || wanted == VT_VARIANT) {
        out.vt = VT_BOOL;
        out.boolVal = item.GetBool() ? VARIANT_TRUE : VARIANT_FALSE;
      }
      break;
    case ZEN_NUMBER: {
      bool converted = false;
      loss = NumberToVariant(item.GetNumber(), out, wanted, converted);
      break;
    }
    case ZEN_STRING:
      if (wanted == VT_BSTR || wanted == VT_VARIANT) {
        out.vt = VT_BSTR;
        out.bstrVal = BstrFromSystemText(item.GetString());
      } else if (wanted == (VT_ARRAY | VT_UI1)) {
        const char* text = item.GetString();
        // The terminating zero is not copied: "abc" gives an array of three bytes.
        BytesToVariant(text, std::strlen(text), out);
      }
      break;
    case ZEN_DATETIME:
      if (wanted == VT_DATE || wanted == VT_VARIANT) {
        out.vt = VT_DATE;
        out.date = item.GetDateTime()->ToDouble() - kDateOffset;
      }
      break;
    case ZEN_LIST: ListToVariant(item, out, wanted); break;
    case ZEN_BINARY:
      if (wanted == VT_VARIANT || wanted == (VT_ARRAY | VT_UI1)) {
        BytesToVariant(item.GetBinaryData(), static_cast<size_t>(item.GetBinaryLength()), out);
      }
      break;
    case ZEN_OBJECT:
      if (IDispatch* dispatch = DispatchOf(item); dispatch && (wanted == VT_DISPATCH || wanted == VT_VARIANT)) {
        // The VARIANT owns a reference of its own, which VariantClear releases.
        dispatch->AddRef();
        out.vt = VT_DISPATCH;
        out.pdispVal = dispatch;
      }
      break;
    case ZEN_UNDEF: UndefToVariant(out, wanted); break;
    default: break;  // identifiers, hashes and regular expressions never convert
  }
  if (loss) return kConvertedWithLoss;
  return out.vt == VT_EMPTY ? kNotConverted : kConverted;
}

bool ZenItemToVariant(const ZenItem& item, VARIANT& out) {
  VariantInit(&out);
  // Set first, so that a value that cannot be converted returns false with a VARIANT that owns
  // nothing. Unlike ZenItemToVariantAs, this form initialises `out` itself, passes an undefined
  // value as VT_EMPTY and takes no lists or binary data.
  out.vt = VT_ERROR;
  switch (item.GetType()) {
    case ZEN_UNDEF: out.vt = VT_EMPTY; return true;
    case ZEN_BOOL:
      out.vt = VT_BOOL;
      out.boolVal = item.GetBool() ? VARIANT_TRUE : VARIANT_FALSE;
      return true;
    case ZEN_NUMBER:
      out.vt = VT_R8;
      out.dblVal = item.GetNumber();
      return true;
    case ZEN_STRING:
      out.vt = VT_BSTR;
      out.bstrVal = BstrFromSystemText(item.GetString());
      return true;
    case ZEN_DATETIME:
      out.vt = VT_DATE;
      out.date = item.GetDateTime()->ToDouble() - kDateOffset;
      return true;
    case ZEN_OBJECT:
      if (IDispatch* dispatch = DispatchOf(item)) {
        dispatch->AddRef();
        out.vt = VT_DISPATCH;
        out.pdispVal = dispatch;
        return true;
      }
      return false;
    default: return false;
  }
}

// VariantClear does not free what a by-reference VARIANT points at, so that memory is released
// here first, with nested VARIANTs by recursion. The cells must come from CoTaskMemAlloc, so this
// is not for VARIANTs whose references point into someone else's storage.
void FreeVariant(VARIANT* value) {
  if (!value) return;
  if (value->vt == (VT_BYREF | VT_VARIANT) && value->pvarVal) {
    FreeVariant(value->pvarVal);
    CoTaskMemFree(value->pvarVal);
  } else if (value->vt == (VT_BYREF | VT_ARRAY | VT_VARIANT) && value->pparray) {
    // The engine made the cell and the array it holds for a by-reference
    // argument: both are freed here, or they would leak.
    SafeArrayDestroy(*value->pparray);
    CoTaskMemFree(value->pparray);
  }
  // Comes last because it resets vt, which the branches above need in order to choose what to
  // free.
  VariantClear(value);
}
