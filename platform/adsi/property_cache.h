// The property cache of a directory object: the attributes GetInfo read,
// the changes Put and PutEx made since, and the conversion of values
// between the directory (UTF-8 texts and bytes) and VARIANTs (adsi.h gives
// the forms).
#pragma once

#include <vector>

#include "platform/adsi/ldap_connection.h"
#include "platform/com/variant.h"

namespace adsi {

class PropertyCache {
 public:
  // Takes what the server holds; the noted changes are dropped.
  void Load(DirectoryAttributes attributes);
  bool loaded() const { return loaded_; }
  const DirectoryAttributes& attributes() const { return attributes_; }

  HRESULT Get(BSTR name, VARIANT* value) const;
  HRESULT GetEx(BSTR name, VARIANT* values) const;
  // ADS_PROPERTY_CLEAR ignores `values`; the others take a value or an
  // array of them. E_ADS_BAD_PARAMETER for another control code or an
  // empty name.
  HRESULT PutEx(int32_t control, BSTR name, const VARIANT& values);

  const std::vector<DirectoryChange>& changes() const { return changes_; }
  void ForgetChanges() { changes_.clear(); }

 private:
  DirectoryAttribute* Find(const std::string& name);

  bool loaded_ = false;
  DirectoryAttributes attributes_;
  std::vector<DirectoryChange> changes_;
};

// VT_BSTR for UTF-8 text, VT_ARRAY|VT_UI1 for other bytes.
HRESULT ValueToVariant(const std::string& value, VARIANT& out);
// VT_ARRAY|VT_VARIANT of the values.
HRESULT ValuesToArray(const std::vector<std::string>& values, VARIANT& out);
// A text, number, boolean or byte array, or an array of them, as values.
HRESULT VariantToValues(const VARIANT& in, std::vector<std::string>& values);

std::string Utf16ToUtf8(std::u16string_view text);

}  // namespace adsi
