/*
 * Lets callers that only know member names and VARIANTs reach the XML objects' C++ interfaces. The
 * first request for a table parses the type library text, makes one DispatchTable per interface
 * from its type information, and binds a small function to each member name and invoke kind; later
 * requests only look up the IID. A bound function receives the object as an untyped pointer,
 * unpacks its arguments, makes the interface call and packs the answer into the result VARIANT.
 * The names bound here repeat those in the text, so a member added or renamed in one place has to
 * change in the other as well.
 */
#include "platform/msxml/msxml_type_library.h"

#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "platform/com/type_library.h"
#include "platform/msxml/msxml_interfaces.h"
#include "platform/msxml/xml_text.h"

namespace {

// An IID has no less-than of its own, which std::map needs. Comparing the raw bytes is enough,
// because the map is used for lookup and nothing depends on the order of its entries.
struct IidOrder {
  bool operator()(const IID& a, const IID& b) const { return std::memcmp(&a, &b, sizeof(IID)) < 0; }
};
using Tables = std::map<IID, std::unique_ptr<DispatchTable>, IidOrder>;

// A cast from void* adjusts nothing, so self must hold exactly the address of the object's
// IXMLDOMNode part.
IXMLDOMNode& Node(void* self) { return *static_cast<IXMLDOMNode*>(self); }
// Goes through IXMLDOMNode first, so the compiler can apply any offset between base and derived.
// That lets the same self pointer serve both the node members and the element's own members in one
// table; Document below works the same way.
IXMLDOMElement& Element(void* self) { return *static_cast<IXMLDOMElement*>(static_cast<IXMLDOMNode*>(self)); }
IXMLDOMDocument2& Document(void* self) { return *static_cast<IXMLDOMDocument2*>(static_cast<IXMLDOMNode*>(self)); }
template <class T>
T& Self(void* self) {
  // For interfaces outside the node family: self must have been a T* before it lost its type.
  return *static_cast<T*>(self);
}

// A member whose [out, retval] is an interface: the result as VT_DISPATCH,
// VT_NULL when the method answers none.
template <class Out, class Call>
HRESULT GiveObject(VARIANT& result, Call call) {
  // Starts as null so that a method which succeeds without giving an object ends in the VT_NULL
  // branch. A failing call leaves result untouched.
  Out* out = nullptr;
  const HRESULT hr = call(&out);
  if (FAILED(hr)) return hr;
  if (out) {
    // The reference the method handed out moves into result with no AddRef here, so clearing the
    // VARIANT is what releases it.
    result.vt = VT_DISPATCH;
    result.pdispVal = out;
  } else {
    result.vt = VT_NULL;
  }
  // Also turns S_FALSE into S_OK. A firstChild call on a leaf, for example, answers S_FALSE with a
  // null pointer, and the caller sees success with VT_NULL.
  return S_OK;
}
template <class Call>
HRESULT GiveLong(VARIANT& result, Call call) {
  int32_t value = 0;
  const HRESULT hr = call(&value);
  if (FAILED(hr)) return hr;
  result.vt = VT_I4;
  result.lVal = value;
  return S_OK;
}
template <class Call>
HRESULT GiveBool(VARIANT& result, Call call) {
  VARIANT_BOOL value = VARIANT_FALSE;
  const HRESULT hr = call(&value);
  if (FAILED(hr)) return hr;
  // The value passes through unconverted: a VARIANT_BOOL is -1 for true, not 1.
  result.vt = VT_BOOL;
  result.boolVal = value;
  return S_OK;
}
template <class Interface>
Interface* As(const VARIANT& argument, const IID& iid, ComPtr<Interface>& holder) {
  // Turns an object argument into the wanted interface, or null if it is no object or does not
  // offer that interface. The result of QueryInterface needs no test, as COM has it null the
  // pointer on failure. The returned pointer is borrowed from holder and is valid only as long as
  // holder keeps its reference.
  if (argument.vt != VT_DISPATCH || !argument.pdispVal) return nullptr;
  argument.pdispVal->QueryInterface(iid, reinterpret_cast<void**>(holder.Receive()));
  return holder.get();
}

using Args = std::vector<VARIANT>;
// The common head of the bound functions. They capture nothing and get all they need through the
// parameters; the inner lambdas may capture by reference because they run before the body returns.
// Bodies index args in declared order and read the union field of the declared type, such as
// bstrVal for a BSTR, so the arguments must already have that count and those types.
#define BODY [](void* self, [[maybe_unused]] Args& args, [[maybe_unused]] VARIANT& result, EXCEPINFO*) -> HRESULT

// Runs once for each of the node, element and document tables, since each interface lists these
// members again. Only IXMLDOMNode calls belong here, as self may be any of the three.
void BindNode(DispatchTable& table) {
  table.Bind("nodeName", INVOKE_PROPERTYGET, BODY { return DispatchText(result, [&](BSTR* o) { return Node(self).get_nodeName(o); }); });
  table.Bind("nodeType", INVOKE_PROPERTYGET, BODY { return GiveLong(result, [&](int32_t* o) { return Node(self).get_nodeType(o); }); });
  table.Bind("text", INVOKE_PROPERTYGET, BODY { return DispatchText(result, [&](BSTR* o) { return Node(self).get_text(o); }); });
  // Shares its name with the getter above; the invoke kind tells the two bindings apart.
  table.Bind("text", INVOKE_PROPERTYPUT, BODY { return Node(self).put_text(args[0].bstrVal); });
  table.Bind("xml", INVOKE_PROPERTYGET, BODY { return DispatchText(result, [&](BSTR* o) { return Node(self).get_xml(o); }); });
  table.Bind("parentNode", INVOKE_PROPERTYGET, BODY {
    return GiveObject<IXMLDOMNode>(result, [&](IXMLDOMNode** o) { return Node(self).get_parentNode(o); });
  });
  table.Bind("firstChild", INVOKE_PROPERTYGET, BODY {
    return GiveObject<IXMLDOMNode>(result, [&](IXMLDOMNode** o) { return Node(self).get_firstChild(o); });
  });
  table.Bind("nextSibling", INVOKE_PROPERTYGET, BODY {
    return GiveObject<IXMLDOMNode>(result, [&](IXMLDOMNode** o) { return Node(self).get_nextSibling(o); });
  });
  table.Bind("childNodes", INVOKE_PROPERTYGET, BODY {
    return GiveObject<IXMLDOMNodeList>(result, [&](IXMLDOMNodeList** o) { return Node(self).get_childNodes(o); });
  });
  table.Bind("hasChildNodes", INVOKE_FUNC, BODY { return GiveBool(result, [&](VARIANT_BOOL* o) { return Node(self).hasChildNodes(o); }); });
  // The argument is asked for IXMLDOMNode, so an element passes as well as a plain node. The
  // holder keeps the child referenced until the call is over.
  table.Bind("appendChild", INVOKE_FUNC, BODY {
    ComPtr<IXMLDOMNode> child;
    if (!As(args[0], IID_IXMLDOMNode, child)) return E_INVALIDARG;
    return GiveObject<IXMLDOMNode>(result, [&](IXMLDOMNode** o) { return Node(self).appendChild(child.get(), o); });
  });
  table.Bind("removeChild", INVOKE_FUNC, BODY {
    ComPtr<IXMLDOMNode> child;
    if (!As(args[0], IID_IXMLDOMNode, child)) return E_INVALIDARG;
    return GiveObject<IXMLDOMNode>(result, [&](IXMLDOMNode** o) { return Node(self).removeChild(child.get(), o); });
  });
  table.Bind("cloneNode", INVOKE_FUNC, BODY {
    return GiveObject<IXMLDOMNode>(result, [&](IXMLDOMNode** o) { return Node(self).cloneNode(args[0].boolVal, o); });
  });
  table.Bind("selectNodes", INVOKE_FUNC, BODY {
    return GiveObject<IXMLDOMNodeList>(result, [&](IXMLDOMNodeList** o) { return Node(self).selectNodes(args[0].bstrVal, o); });
  });
  table.Bind("selectSingleNode", INVOKE_FUNC, BODY {
    return GiveObject<IXMLDOMNode>(result, [&](IXMLDOMNode** o) { return Node(self).selectSingleNode(args[0].bstrVal, o); });
  });
  table.Bind("transformNode", INVOKE_FUNC, BODY {
    ComPtr<IXMLDOMNode> stylesheet;
    if (!As(args[0], IID_IXMLDOMNode, stylesheet)) return E_INVALIDARG;
    return DispatchText(result, [&](BSTR* o) { return Node(self).transformNode(stylesheet.get(), o); });
  });
}

void BindElement(DispatchTable& table) {
  table.Bind("tagName", INVOKE_PROPERTYGET, BODY { return DispatchText(result, [&](BSTR* o) { return Element(self).get_tagName(o); }); });
  // getAttribute already answers a VARIANT, so it writes straight into result. Success codes other
  // than S_OK are flattened, as in GiveObject.
  table.Bind("getAttribute", INVOKE_FUNC, BODY {
    const HRESULT hr = Element(self).getAttribute(args[0].bstrVal, &result);
    return FAILED(hr) ? hr : S_OK;
  });
  // The value goes on as a whole VARIANT, which leaves its conversion to setAttribute.
  table.Bind("setAttribute", INVOKE_FUNC, BODY { return Element(self).setAttribute(args[0].bstrVal, args[1]); });
  table.Bind("removeAttribute", INVOKE_FUNC, BODY { return Element(self).removeAttribute(args[0].bstrVal); });
  table.Bind("getElementsByTagName", INVOKE_FUNC, BODY {
    return GiveObject<IXMLDOMNodeList>(result, [&](IXMLDOMNodeList** o) { return Element(self).getElementsByTagName(args[0].bstrVal, o); });
  });
}

void BindDocument(DispatchTable& table) {
  table.Bind("getElementsByTagName", INVOKE_FUNC, BODY {
    return GiveObject<IXMLDOMNodeList>(result, [&](IXMLDOMNodeList** o) { return Document(self).getElementsByTagName(args[0].bstrVal, o); });
  });
  table.Bind("documentElement", INVOKE_PROPERTYGET, BODY {
    return GiveObject<IXMLDOMElement>(result, [&](IXMLDOMElement** o) { return Document(self).get_documentElement(o); });
  });
  // Bound as PUTREF because an object reference is assigned. The query is for IXMLDOMElement, so
  // an object without that interface, or no object, gives E_INVALIDARG before the document is
  // touched.
  table.Bind("documentElement", INVOKE_PROPERTYPUTREF, BODY {
    ComPtr<IXMLDOMElement> element;
    if (!As(args[0], IID_IXMLDOMElement, element)) return E_INVALIDARG;
    return Document(self).putref_documentElement(element.get());
  });
  table.Bind("createElement", INVOKE_FUNC, BODY {
    return GiveObject<IXMLDOMElement>(result, [&](IXMLDOMElement** o) { return Document(self).createElement(args[0].bstrVal, o); });
  });
  table.Bind("createTextNode", INVOKE_FUNC, BODY {
    return GiveObject<IXMLDOMNode>(result, [&](IXMLDOMNode** o) { return Document(self).createTextNode(args[0].bstrVal, o); });
  });
  table.Bind("async", INVOKE_PROPERTYGET, BODY { return GiveBool(result, [&](VARIANT_BOOL* o) { return Document(self).get_async(o); }); });
  table.Bind("async", INVOKE_PROPERTYPUT, BODY { return Document(self).put_async(args[0].boolVal); });
  table.Bind("validateOnParse", INVOKE_PROPERTYGET, BODY {
    return GiveBool(result, [&](VARIANT_BOOL* o) { return Document(self).get_validateOnParse(o); });
  });
  table.Bind("validateOnParse", INVOKE_PROPERTYPUT, BODY { return Document(self).put_validateOnParse(args[0].boolVal); });
  table.Bind("preserveWhiteSpace", INVOKE_PROPERTYGET, BODY {
    return GiveBool(result, [&](VARIANT_BOOL* o) { return Document(self).get_preserveWhiteSpace(o); });
  });
  table.Bind("preserveWhiteSpace", INVOKE_PROPERTYPUT, BODY { return Document(self).put_preserveWhiteSpace(args[0].boolVal); });
  table.Bind("parseError", INVOKE_PROPERTYGET, BODY {
    return GiveObject<IXMLDOMParseError>(result, [&](IXMLDOMParseError** o) { return Document(self).get_parseError(o); });
  });
  // The source stays a VARIANT, unlike the plain string that loadXML takes. In both, the loaded
  // flag becomes the result, while a failing HRESULT is returned with no result set.
  table.Bind("load", INVOKE_FUNC, BODY { return GiveBool(result, [&](VARIANT_BOOL* o) { return Document(self).load(args[0], o); }); });
  table.Bind("loadXML", INVOKE_FUNC, BODY {
    return GiveBool(result, [&](VARIANT_BOOL* o) { return Document(self).loadXML(args[0].bstrVal, o); });
  });
  table.Bind("setProperty", INVOKE_FUNC, BODY { return Document(self).setProperty(args[0].bstrVal, args[1]); });
  table.Bind("getProperty", INVOKE_FUNC, BODY { return Document(self).getProperty(args[0].bstrVal, &result); });
}

// Takes the whole map because it fills four tables. The four entries must exist already:
// operator[] would add a null pointer for an absent IID, and that would be dereferenced at once.
void BindOthers(Tables& tables) {
  DispatchTable& list = *tables[IID_IXMLDOMNodeList];
  using List = IXMLDOMNodeList;
  // Takes an index although it is a property, so the getter reads args[0].
  list.Bind("item", INVOKE_PROPERTYGET, BODY {
    return GiveObject<IXMLDOMNode>(result, [&](IXMLDOMNode** o) { return Self<List>(self).get_item(args[0].lVal, o); });
  });
  list.Bind("length", INVOKE_PROPERTYGET, BODY { return GiveLong(result, [&](int32_t* o) { return Self<List>(self).get_length(o); }); });
  list.Bind("nextNode", INVOKE_FUNC, BODY {
    return GiveObject<IXMLDOMNode>(result, [&](IXMLDOMNode** o) { return Self<List>(self).nextNode(o); });
  });
  list.Bind("reset", INVOKE_FUNC, BODY { return Self<List>(self).reset(); });

  DispatchTable& error = *tables[IID_IXMLDOMParseError];
  using Error = IXMLDOMParseError;
  error.Bind("errorCode", INVOKE_PROPERTYGET, BODY { return GiveLong(result, [&](int32_t* o) { return Self<Error>(self).get_errorCode(o); }); });
  error.Bind("url", INVOKE_PROPERTYGET, BODY { return DispatchText(result, [&](BSTR* o) { return Self<Error>(self).get_url(o); }); });
  error.Bind("reason", INVOKE_PROPERTYGET, BODY { return DispatchText(result, [&](BSTR* o) { return Self<Error>(self).get_reason(o); }); });
  error.Bind("srcText", INVOKE_PROPERTYGET, BODY { return DispatchText(result, [&](BSTR* o) { return Self<Error>(self).get_srcText(o); }); });
  error.Bind("line", INVOKE_PROPERTYGET, BODY { return GiveLong(result, [&](int32_t* o) { return Self<Error>(self).get_line(o); }); });
  error.Bind("linepos", INVOKE_PROPERTYGET, BODY { return GiveLong(result, [&](int32_t* o) { return Self<Error>(self).get_linepos(o); }); });
  error.Bind("filepos", INVOKE_PROPERTYGET, BODY { return GiveLong(result, [&](int32_t* o) { return Self<Error>(self).get_filepos(o); }); });

  DispatchTable& templ = *tables[IID_IXSLTemplate];
  templ.Bind("stylesheet", INVOKE_PROPERTYPUTREF, BODY {
    ComPtr<IXMLDOMNode> stylesheet;
    if (!As(args[0], IID_IXMLDOMNode, stylesheet)) return E_INVALIDARG;
    return Self<IXSLTemplate>(self).putref_stylesheet(stylesheet.get());
  });
  templ.Bind("createProcessor", INVOKE_FUNC, BODY {
    return GiveObject<IXSLProcessor>(result, [&](IXSLProcessor** o) { return Self<IXSLTemplate>(self).createProcessor(o); });
  });

  DispatchTable& processor = *tables[IID_IXSLProcessor];
  using Processor = IXSLProcessor;
  processor.Bind("input", INVOKE_PROPERTYPUT, BODY { return Self<Processor>(self).put_input(args[0]); });
  processor.Bind("output", INVOKE_PROPERTYPUT, BODY { return Self<Processor>(self).put_output(args[0]); });
  processor.Bind("output", INVOKE_PROPERTYGET, BODY { return Self<Processor>(self).get_output(&result); });
  // The namespace is optional. If its VARIANT holds no string, null is passed on, but args must
  // still have a third entry for this test to read.
  processor.Bind("addParameter", INVOKE_FUNC, BODY {
    return Self<Processor>(self).addParameter(args[0].bstrVal, args[1], args[2].vt == VT_BSTR ? args[2].bstrVal : nullptr);
  });
  processor.Bind("addObject", INVOKE_FUNC, BODY {
    return Self<Processor>(self).addObject(args[0].vt == VT_DISPATCH ? args[0].pdispVal : nullptr, args[1].bstrVal);
  });
  processor.Bind("transform", INVOKE_FUNC, BODY {
    return GiveBool(result, [&](VARIANT_BOOL* o) { return Self<Processor>(self).transform(o); });
  });
}

#undef BODY

// All or nothing: if the text does not parse or one interface has no type information, the result
// is null and the tables built so far are dropped.
std::unique_ptr<Tables> Load() {
  ComPtr<ITypeLib> library;
  std::string error;
  if (FAILED(LoadTypeLibFromText(MsxmlTypeLibraryText(), library.Receive(), &error))) return nullptr;
  auto tables = std::make_unique<Tables>();
  for (const IID& iid : {IID_IXMLDOMNode, IID_IXMLDOMElement, IID_IXMLDOMDocument2, IID_IXMLDOMNodeList,
                         IID_IXMLDOMParseError, IID_IXSLTemplate, IID_IXSLProcessor}) {
    ComPtr<ITypeInfo> info;
    if (FAILED(library->GetTypeInfoOfGuid(iid, info.Receive()))) return nullptr;
    (*tables)[iid] = std::make_unique<DispatchTable>(info.get());
  }
  // Binding comes after the loop that creates the tables, since each step below dereferences
  // entries of the map.
  for (const IID& iid : {IID_IXMLDOMNode, IID_IXMLDOMElement, IID_IXMLDOMDocument2}) BindNode(*(*tables)[iid]);
  BindElement(*(*tables)[IID_IXMLDOMElement]);
  BindDocument(*(*tables)[IID_IXMLDOMDocument2]);
  BindOthers(*tables);
  return tables;
}

}  // namespace

DispatchTable* MsxmlDispatchTable(const IID& iid) {
  static std::once_flag once;
  static std::unique_ptr<Tables> tables;
  // The first caller builds the tables while concurrent callers wait. A null from Load is kept
  // too, so a failed load is not tried again and later calls return null. After this the map does
  // not change, which is why the lookup below needs no lock.
  std::call_once(once, [] { tables = Load(); });
  if (!tables) return nullptr;
  const auto found = tables->find(iid);
  // The table stays owned by the static map, so callers must not delete it. An IID outside the
  // seven loaded ones gives null.
  return found == tables->end() ? nullptr : found->second.get();
}
