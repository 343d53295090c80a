// Calls on the MSXML classes the way scripts and expressions make them:
// by name through IDispatch.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "platform/com/class_table.h"
#include "platform/com/dispatch.h"
#include "platform/msxml/msxml_classes.h"
#include "platform/msxml/tree/xml_text.h"

namespace msxml_test {

// Owns a VARIANT.
struct Value {
  // Starts as VT_EMPTY, so the destructor can clear it even when no call has filled it.
  VARIANT v;
  Value() { VariantInit(&v); }
  // A copy would leave two owners of one string or object reference, and both would free it.
  Value(const Value&) = delete;
  ~Value() { VariantClear(&v); }
  // The marker makes a comparison fail visibly when the result has another type, where an empty
  // string could pass for an empty answer.
  std::string Text() const { return v.vt == VT_BSTR ? BstrToUtf8(v.bstrVal) : std::string("<not text>"); }
  // The pointer is borrowed: no reference is added, so it is good only while this Value lives.
  IDispatch* Object() const { return v.vt == VT_DISPATCH ? v.pdispVal : nullptr; }
};

inline VARIANT Text(const char* text) {
  VARIANT value;
  VariantInit(&value);
  value.vt = VT_BSTR;
  value.bstrVal = Utf8ToBstr(text);
  return value;
}
// Adds the reference that clearing the VARIANT later gives back, so the caller keeps its own. The
// object must not be null.
inline VARIANT Object(IDispatch* object) {
  VARIANT value;
  VariantInit(&value);
  value.vt = VT_DISPATCH;
  value.pdispVal = object;
  object->AddRef();
  return value;
}
inline VARIANT Number(double number) {
  VARIANT value;
  VariantInit(&value);
  value.vt = VT_R8;
  value.dblVal = number;
  return value;
}
inline VARIANT Flag(bool flag) {
  VARIANT value;
  VariantInit(&value);
  value.vt = VT_BOOL;
  // VARIANT_TRUE is -1, not 1, so the bool cannot simply be assigned.
  value.boolVal = flag ? VARIANT_TRUE : VARIANT_FALSE;
  return value;
}

// Calls `name` with the arguments in order (they are cleared); the HRESULT.
inline HRESULT Call(IDispatch* object, const char* name, uint16_t flags, std::vector<VARIANT> args, Value* result) {
  std::u16string wide;
  // Widens byte by byte, which is right for ASCII names only.
  for (const char* c = name; *c; ++c) wide += static_cast<char16_t>(*c);
  const char16_t* names[] = {wide.c_str()};
  DISPID member = 0;
  HRESULT hr = object->GetIDsOfNames(IID_NULL, names, 1, 0, &member);
  if (FAILED(hr)) return hr;
  // IDispatch takes arguments last first: {a, b} travels as {b, a}. The VARIANTs are copied bit by
  // bit, so `reversed` is the one that gets cleared and `args` must not be cleared as well.
  std::vector<VARIANT> reversed(args.rbegin(), args.rend());
  // A property put has to pass its new value as the one named argument. That value is the last in
  // `args`, hence the first in `reversed`, where the named arguments stand.
  DISPID put = DISPID_PROPERTYPUT;
  const bool putting = flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF);
  DISPPARAMS params{reversed.data(), putting ? &put : nullptr, static_cast<uint32_t>(reversed.size()), putting ? 1u : 0u};
  EXCEPINFO exception{};
  hr = object->Invoke(member, IID_NULL, 0, flags, &params, result ? &result->v : nullptr, &exception, nullptr);
  for (VARIANT& arg : reversed) VariantClear(&arg);
  // The structure was zeroed before the call and SysFreeString ignores null, so strings that
  // Invoke left alone need no check.
  SysFreeString(exception.bstrDescription);
  SysFreeString(exception.bstrSource);
  SysFreeString(exception.bstrHelpFile);
  return hr;
}

// A failed expectation is recorded but does not stop the function, so the result can be null.
inline ComPtr<IDispatch> Create(const char16_t* prog_id) {
  RegisterMsxmlClasses();
  CLSID clsid{};
  ComPtr<IDispatch> object;
  EXPECT_EQ(CLSIDFromProgID(prog_id, &clsid), S_OK);
  EXPECT_EQ(CoCreateInstance(clsid, nullptr, 1, IID_IDispatch, reinterpret_cast<void**>(object.Receive())), S_OK);
  return object;
}

// A document of `xml` through loadXML; the flag loadXML answered.
inline bool LoadXml(IDispatch* document, const std::string& xml) {
  Value loaded;
  // SUCCEEDED also lets S_FALSE through; whether the text was accepted is read from the Boolean
  // result instead.
  EXPECT_TRUE(SUCCEEDED(Call(document, "loadXML", DISPATCH_METHOD, {Text(xml.c_str())}, &loaded)));
  return loaded.v.vt == VT_BOOL && loaded.v.boolVal == VARIANT_TRUE;
}

// A VT_I4 result becomes decimal text, 3 giving "3", so numbers and strings are compared the same
// way.
inline std::string Get(IDispatch* object, const char* property) {
  Value value;
  EXPECT_EQ(Call(object, property, DISPATCH_PROPERTYGET, {}, &value), S_OK) << property;
  if (value.v.vt == VT_I4) return std::to_string(value.v.lVal);
  return value.Text();
}

// `value` releases the reference the call handed out when it goes out of scope, so the returned
// pointer has to hold one of its own. It is null when the result is not an object.
inline ComPtr<IDispatch> GetObject(IDispatch* object, const char* name, uint16_t flags, std::vector<VARIANT> args) {
  Value value;
  EXPECT_EQ(Call(object, name, flags, std::move(args), &value), S_OK) << name;
  return ComPtr<IDispatch>(value.Object());
}

}  // namespace msxml_test
