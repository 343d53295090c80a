/*
 * Keeps an object's attributes as byte strings and converts them to and from VARIANTs at the edge.
 * Load replaces the attributes and drops the noted changes; Get and GetEx read the attributes,
 * while PutEx edits them and also appends a DirectoryChange, so later reads see the new values
 * before they are sent. Values going out pass through ValueToVariant or ValuesToArray, and values
 * coming in through VariantToValues. There is no locking here; DirectoryObject calls in with its
 * lock held.
 */
#include "platform/adsi/property_cache.h"

#include <algorithm>

#include "platform/adsi/adsi.h"
#include "platform/com/dispatch_table.h"
#include "platform/com/safe_array.h"
#include "platform/text/codepage.h"

namespace adsi {
namespace {

bool IsText(const std::string& value) {
  // A zero byte is valid UTF-8 but still marks the value as bytes, not text.
  return platform::IsValidUtf8(value) && value.find('\0') == std::string::npos;
}

HRESULT ScalarToValue(const VARIANT& in, std::string& value) {
  switch (in.vt) {
    case VT_BSTR: value = BstrToUtf8(in.bstrVal); return S_OK;
    // LDAP's Boolean syntax spells its values as exactly these words, so booleans do not take the
    // general conversion below.
    case VT_BOOL: value = in.boolVal != VARIANT_FALSE ? "TRUE" : "FALSE"; return S_OK;
    case VT_I1: case VT_I2: case VT_I4: case VT_I8: case VT_INT:
    case VT_UI1: case VT_UI2: case VT_UI4: case VT_UI8: case VT_UINT:
    case VT_R4: case VT_R8: case VT_CY: case VT_DECIMAL: {
      VARIANT text;
      VariantInit(&text);
      // Numbers go through their text form: a VT_I4 of 42 becomes "42". Types not listed, such as
      // dates, VT_EMPTY and VT_NULL, are refused.
      if (FAILED(VariantChangeType(&text, &in, 0, VT_BSTR))) return E_ADS_CANT_CONVERT_DATATYPE;
      value = BstrToUtf8(text.bstrVal);
      VariantClear(&text);
      return S_OK;
    }
    default: return E_ADS_CANT_CONVERT_DATATYPE;
  }
}

// The elements of a one-dimensional array, reachable while the object lives.
class VectorData {
 public:
  explicit VectorData(SAFEARRAY* array) : array_(array) {
    // A null or multidimensional array leaves accessed() false, which callers must test before
    // using the data.
    if (!array || SafeArrayGetDim(array) != 1) return;
    int32_t lower = 0;
    int32_t upper = -1;
    SafeArrayGetLBound(array, 1, &lower);
    SafeArrayGetUBound(array, 1, &upper);
    accessed_ = SUCCEEDED(SafeArrayAccessData(array, &data_));
    // Both bounds are inclusive: 1 to 3 gives 3 elements, and the empty vector's 0 to -1 gives 0.
    if (accessed_) count_ = static_cast<size_t>(upper - lower + 1);
  }
  ~VectorData() {
    // Balances the access lock; an array still locked cannot be destroyed by its owner.
    if (accessed_) SafeArrayUnaccessData(array_);
  }
  VectorData(const VectorData&) = delete;
  VectorData& operator=(const VectorData&) = delete;

  bool accessed() const { return accessed_; }
  const void* data() const { return data_; }
  size_t count() const { return count_; }

 private:
  SAFEARRAY* array_;
  bool accessed_ = false;
  void* data_ = nullptr;
  size_t count_ = 0;
};

HRESULT BytesOf(SAFEARRAY* array, std::string& value) {
  const VectorData bytes(array);
  if (!bytes.accessed()) return E_ADS_CANT_CONVERT_DATATYPE;
  if (bytes.count() > 0) value.assign(static_cast<const char*>(bytes.data()), bytes.count());
  return S_OK;
}

HRESULT OneValue(const VARIANT& in, std::string& value) {
  // Script engines pass variables by reference, so one level of reference is looked through.
  const VARIANT& inner = in.vt == (VT_BYREF | VT_VARIANT) ? *in.pvarVal : in;
  if (inner.vt == (VT_ARRAY | VT_UI1)) return BytesOf(inner.parray, value);
  return ScalarToValue(inner, value);
}

// Changes are appended and not merged, so two Puts of one name stay two changes in order. The
// reference returned is good only until the next append, so callers fill in the values at once.
DirectoryChange& Note(std::vector<DirectoryChange>& changes, ChangeKind kind, const std::string& name) {
  changes.push_back({kind, name, {}});
  return changes.back();
}

}  // namespace

std::string Utf16ToUtf8(std::u16string_view text) {
  std::string out;
  platform::Utf16ToCodePage(text, platform::kCodePageUtf8, out);
  return out;
}

HRESULT ValueToVariant(const std::string& value, VARIANT& out) {
  VariantInit(&out);
  if (IsText(value)) {
    out.bstrVal = Utf8ToBstr(value);
    if (!out.bstrVal) return E_OUTOFMEMORY;
    // The type is set only once the string exists, so a failure leaves `out` as VT_EMPTY.
    out.vt = VT_BSTR;
    return S_OK;
  }
  SAFEARRAY* bytes = SafeArrayCreateVector(VT_UI1, 0, static_cast<uint32_t>(value.size()));
  if (!bytes) return E_OUTOFMEMORY;
  void* data = nullptr;
  SafeArrayAccessData(bytes, &data);
  std::copy(value.begin(), value.end(), static_cast<char*>(data));
  SafeArrayUnaccessData(bytes);
  out.vt = VT_ARRAY | VT_UI1;
  out.parray = bytes;
  return S_OK;
}

HRESULT ValuesToArray(const std::vector<std::string>& values, VARIANT& out) {
  VariantInit(&out);
  SAFEARRAY* array = SafeArrayCreateVector(VT_VARIANT, 0, static_cast<uint32_t>(values.size()));
  if (!array) return E_OUTOFMEMORY;
  void* data = nullptr;
  SafeArrayAccessData(array, &data);
  auto* elements = static_cast<VARIANT*>(data);
  HRESULT made = S_OK;
  // Elements not reached, or whose conversion failed, remain VT_EMPTY, so the array can be
  // destroyed at any point.
  for (size_t i = 0; i < values.size() && SUCCEEDED(made); ++i) made = ValueToVariant(values[i], elements[i]);
  // The lock must go before SafeArrayDestroy, which refuses a locked array. Destroying also frees
  // the elements already made.
  SafeArrayUnaccessData(array);
  if (FAILED(made)) {
    SafeArrayDestroy(array);
    return made;
  }
  out.vt = VT_ARRAY | VT_VARIANT;
  // The array now belongs to `out`, and the caller frees it with VariantClear.
  out.parray = array;
  return S_OK;
}

HRESULT VariantToValues(const VARIANT& in, std::vector<std::string>& values) {
  values.clear();
  const VARIANT& inner = in.vt == (VT_BYREF | VT_VARIANT) ? *in.pvarVal : in;
  // Only arrays of VARIANTs count as several values. A byte array matches neither form and becomes
  // one binary value through OneValue.
  SAFEARRAY* array = inner.vt == (VT_ARRAY | VT_VARIANT)             ? inner.parray
                     : inner.vt == (VT_BYREF | VT_ARRAY | VT_VARIANT) ? *inner.pparray
                                                                      : nullptr;
  if (!array) {
    std::string value;
    const HRESULT read = OneValue(inner, value);
    if (SUCCEEDED(read)) values.push_back(std::move(value));
    return read;
  }
  const VectorData elements(array);
  if (!elements.accessed()) return E_ADS_CANT_CONVERT_DATATYPE;
  HRESULT read = S_OK;
  for (size_t i = 0; i < elements.count() && SUCCEEDED(read); ++i) {
    std::string value;
    read = OneValue(static_cast<const VARIANT*>(elements.data())[i], value);
    // The element is added even when its conversion failed, so after a failure `values` holds a
    // partial list that the caller must not use.
    values.push_back(std::move(value));
  }
  return read;
}

void PropertyCache::Load(DirectoryAttributes attributes) {
  attributes_ = std::move(attributes);
  changes_.clear();
  // Set even for an empty list, so that an object without attributes is not read again on every
  // access.
  loaded_ = true;
}

DirectoryAttribute* PropertyCache::Find(const std::string& name) {
  return const_cast<DirectoryAttribute*>(FindAttribute(attributes_, name));
}

HRESULT PropertyCache::Get(BSTR name, VARIANT* value) const {
  if (!value) return E_POINTER;
  VariantInit(value);
  const DirectoryAttribute* attribute = FindAttribute(attributes_, BstrToUtf8(name));
  if (!attribute || attribute->values.empty()) return E_ADS_PROPERTY_NOT_FOUND;
  // The shape depends on the count: one value comes back bare, two or more as an array. GetEx
  // gives an array in both cases.
  if (attribute->values.size() == 1) return ValueToVariant(attribute->values.front(), *value);
  return ValuesToArray(attribute->values, *value);
}

HRESULT PropertyCache::GetEx(BSTR name, VARIANT* values) const {
  if (!values) return E_POINTER;
  VariantInit(values);
  const DirectoryAttribute* attribute = FindAttribute(attributes_, BstrToUtf8(name));
  if (!attribute || attribute->values.empty()) return E_ADS_PROPERTY_NOT_FOUND;
  return ValuesToArray(attribute->values, *values);
}

HRESULT PropertyCache::PutEx(int32_t control, BSTR name, const VARIANT& values) {
  const std::string attribute_name = BstrToUtf8(name);
  if (attribute_name.empty() || control < ADS_PROPERTY_CLEAR || control > ADS_PROPERTY_DELETE) {
    return E_ADS_BAD_PARAMETER;
  }
  if (control == ADS_PROPERTY_CLEAR) {
    if (const DirectoryAttribute* held = FindAttribute(attributes_, attribute_name)) {
      // The pointer is turned into an index, since erase needs an iterator.
      attributes_.erase(attributes_.begin() + (held - attributes_.data()));
    }
    // Noted whether or not the cache held the attribute. A delete without values stands for the
    // whole attribute.
    Note(changes_, ChangeKind::kDelete, attribute_name);
    return S_OK;
  }
  std::vector<std::string> given;
  const HRESULT read = VariantToValues(values, given);
  // Conversion comes before any edit, so a refused value leaves both the cache and the changes as
  // they were.
  if (FAILED(read)) return read;
  // An empty list must not go on: under ADS_PROPERTY_DELETE it would be noted as removal of the
  // whole attribute.
  if (given.empty()) return E_ADS_BAD_PARAMETER;
  DirectoryAttribute* held = Find(attribute_name);
  if (!held) {
    attributes_.push_back({attribute_name, {}});
    held = &attributes_.back();
  }
  switch (control) {
    case ADS_PROPERTY_UPDATE:
      held->values = given;
      Note(changes_, ChangeKind::kReplace, attribute_name).values = given;
      break;
    case ADS_PROPERTY_APPEND:
      held->values.insert(held->values.end(), given.begin(), given.end());
      Note(changes_, ChangeKind::kAdd, attribute_name).values = given;
      break;
    default:  // ADS_PROPERTY_DELETE
      // Values are compared byte for byte: {a, b, c} less {b} leaves {a, c}. If none remain, the
      // entry stays with an empty list, which Get and GetEx report as not found.
      std::erase_if(held->values, [&](const std::string& value) {
        return std::find(given.begin(), given.end(), value) != given.end();
      });
      Note(changes_, ChangeKind::kDelete, attribute_name).values = given;
      break;
  }
  return S_OK;
}

}  // namespace adsi
