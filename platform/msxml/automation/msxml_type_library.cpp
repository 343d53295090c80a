/*
 * Connects late-bound calls on the XML classes to their C++ methods, with one call table per
 * interface IID. On the first request the type library text is loaded, a table is built from each
 * interface's type information, and the Bind functions attach a small lambda to each member name
 * and call kind. A call then goes from DispatchedObject::Invoke to the table found here, and its
 * lambda casts the object pointer, unpacks the arguments, calls the method and packs the answer
 * into a VARIANT. The tables belong to a process-wide library, so objects of one interface share
 * one table.
 */
#include "platform/msxml/automation/msxml_type_library.h"

#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "platform/com/type_library.h"
#include "platform/msxml/automation/msxml_interfaces.h"
#include "platform/msxml/automation/xml_error_report.h"
#include "platform/msxml/tree/xml_text.h"

namespace {

// Orders IIDs as raw bytes. An IID is 16 bytes without padding, so equal IIDs compare equal. The
// order has no meaning beyond being consistent, which is what std::map needs.
struct IidOrder {
  bool operator()(const IID& a, const IID& b) const { return std::memcmp(&a, &b, sizeof(IID)) < 0; }
};
using Tables = std::map<IID, std::unique_ptr<DispatchTable>, IidOrder>;

// Takes the pointer that DispatchSelf made from the object's own interface. This relies on
// IXMLDOMNode being the single-inheritance base of each node interface, at the same address, so
// the void pointer can be read as the base.
IXMLDOMNode& Node(void* self) { return *static_cast<IXMLDOMNode*>(self); }
// A node interface's own members: `self` is the node, of that interface.
template <class Interface>
Interface& Down(void* self) {
  // Goes through IXMLDOMNode first, as Node does, and then down to the derived interface. Nothing
  // is checked at run time: Interface must be what the object really implements, which holds as
  // long as each table binds only members of its own interface.
  return *static_cast<Interface*>(static_cast<IXMLDOMNode*>(self));
}
// For the interfaces that do not derive from IXMLDOMNode (lists, maps, parse errors, templates,
// processors). T must be exactly the interface DispatchSelf cast to, because a void pointer
// carries no type to correct a mismatch.
template <class T>
T& Self(void* self) {
  return *static_cast<T*>(self);
}

// A member whose [out, retval] is an interface: the result as VT_DISPATCH,
// VT_NULL when the method answers none.
template <class Out, class Call>
HRESULT GiveObject(VARIANT& result, Call call) {
  // Starts as null so that a method which succeeds without giving an object is told apart from one
  // that gives it.
  Out* out = nullptr;
  const HRESULT hr = call(&out);
  // On failure the result is left untouched and the pointer is not looked at.
  if (FAILED(hr)) return hr;
  if (out) {
    result.vt = VT_DISPATCH;
    // The reference the method gave passes to the result without another AddRef, so whoever clears
    // the VARIANT releases it. The assignment converts to IDispatch, which Out must therefore
    // derive from.
    result.pdispVal = out;
  } else {
    result.vt = VT_NULL;
  }
  // Success codes are folded into S_OK. For example, get_parentNode on a detached node answers
  // S_FALSE and null, and the caller of Invoke sees S_OK with VT_NULL.
  return S_OK;
}
// Runs a method with an int32_t out parameter and stores the number as VT_I4. The result is
// written only after success, so a failed call leaves no half-set VARIANT.
template <class Call>
HRESULT GiveLong(VARIANT& result, Call call) {
  int32_t value = 0;
  const HRESULT hr = call(&value);
  if (FAILED(hr)) return hr;
  result.vt = VT_I4;
  result.lVal = value;
  return S_OK;
}
// Same pattern for flags, as VT_BOOL. The success code itself is dropped: a method that answers
// S_FALSE with a false flag reaches the caller as S_OK with VARIANT_FALSE, so the flag is the only
// sign of it.
template <class Call>
HRESULT GiveBool(VARIANT& result, Call call) {
  VARIANT_BOOL value = VARIANT_FALSE;
  const HRESULT hr = call(&value);
  if (FAILED(hr)) return hr;
  result.vt = VT_BOOL;
  result.boolVal = value;
  return S_OK;
}
// Reads an object argument as Interface. The returned pointer is borrowed from `holder`, which
// owns the reference from QueryInterface, so `holder` must outlive its use; the bodies declare it
// as a local before the call. Null means the argument is unusable.
template <class Interface>
Interface* As(const VARIANT& argument, const IID& iid, ComPtr<Interface>& holder) {
  // Only a non-null VT_DISPATCH is taken. VT_NULL, VT_EMPTY and VT_UNKNOWN give null too, which
  // the callers turn into E_INVALIDARG.
  if (argument.vt != VT_DISPATCH || !argument.pdispVal) return nullptr;
  // The HRESULT is not needed: an object without the interface leaves the holder null, and that is
  // what gets returned.
  argument.pdispVal->QueryInterface(iid, reinterpret_cast<void**>(holder.Receive()));
  return holder.get();
}

using Args = std::vector<VARIANT>;
// The head of each bound lambda. It captures nothing, so a table shared by many objects holds no
// object; the object and its arguments come in with each call. `args` is indexed in declaration
// order, the reverse of how DISPPARAMS stores them. Bodies mostly read a union member such as
// bstrVal or lVal without looking at vt, so arguments must already have their declared types when
// a body runs.
#define BODY [](void* self, [[maybe_unused]] Args& args, [[maybe_unused]] VARIANT& result, EXCEPINFO*) -> HRESULT

// Binds the members that every node interface inherits. Load calls it for each row of
// kNodeInterfaces, so bodies here may use only IXMLDOMNode methods, through Node. A readable and
// writable property takes two bindings under one name, told apart by the invoke kind.
void BindNode(DispatchTable& table) {
  table.Bind("nodeName", INVOKE_PROPERTYGET, BODY { return DispatchText(result, [&](BSTR* o) { return Node(self).get_nodeName(o); }); });
  // The method fills the VARIANT itself because the value's type varies: text for some node kinds,
  // VT_NULL for others.
  table.Bind("nodeValue", INVOKE_PROPERTYGET, BODY { return Node(self).get_nodeValue(&result); });
  table.Bind("nodeValue", INVOKE_PROPERTYPUT, BODY { return Node(self).put_nodeValue(args[0]); });
  table.Bind("nodeType", INVOKE_PROPERTYGET, BODY { return GiveLong(result, [&](int32_t* o) { return Node(self).get_nodeType(o); }); });
  table.Bind("text", INVOKE_PROPERTYGET, BODY { return DispatchText(result, [&](BSTR* o) { return Node(self).get_text(o); }); });
  table.Bind("text", INVOKE_PROPERTYPUT, BODY { return Node(self).put_text(args[0].bstrVal); });
  table.Bind("xml", INVOKE_PROPERTYGET, BODY { return DispatchText(result, [&](BSTR* o) { return Node(self).get_xml(o); }); });
  table.Bind("parentNode", INVOKE_PROPERTYGET, BODY {
    return GiveObject<IXMLDOMNode>(result, [&](IXMLDOMNode** o) { return Node(self).get_parentNode(o); });
  });
  table.Bind("firstChild", INVOKE_PROPERTYGET, BODY {
    return GiveObject<IXMLDOMNode>(result, [&](IXMLDOMNode** o) { return Node(self).get_firstChild(o); });
  });
  table.Bind("lastChild", INVOKE_PROPERTYGET, BODY {
    return GiveObject<IXMLDOMNode>(result, [&](IXMLDOMNode** o) { return Node(self).get_lastChild(o); });
  });
  table.Bind("previousSibling", INVOKE_PROPERTYGET, BODY {
    return GiveObject<IXMLDOMNode>(result, [&](IXMLDOMNode** o) { return Node(self).get_previousSibling(o); });
  });
  table.Bind("nextSibling", INVOKE_PROPERTYGET, BODY {
    return GiveObject<IXMLDOMNode>(result, [&](IXMLDOMNode** o) { return Node(self).get_nextSibling(o); });
  });
  table.Bind("childNodes", INVOKE_PROPERTYGET, BODY {
    return GiveObject<IXMLDOMNodeList>(result, [&](IXMLDOMNodeList** o) { return Node(self).get_childNodes(o); });
  });
  table.Bind("attributes", INVOKE_PROPERTYGET, BODY {
    return GiveObject<IXMLDOMNamedNodeMap>(result, [&](IXMLDOMNamedNodeMap** o) { return Node(self).get_attributes(o); });
  });
  table.Bind("ownerDocument", INVOKE_PROPERTYGET, BODY {
    return GiveObject<IXMLDOMDocument2>(result, [&](IXMLDOMDocument2** o) { return Node(self).get_ownerDocument(o); });
  });
  table.Bind("hasChildNodes", INVOKE_FUNC, BODY { return GiveBool(result, [&](VARIANT_BOOL* o) { return Node(self).hasChildNodes(o); }); });
  // The child must be a node, but args[1] goes on as a whole VARIANT: VT_EMPTY, VT_NULL and a null
  // object are valid there and mean "put it last", so checking it with As would refuse proper
  // calls.
  table.Bind("insertBefore", INVOKE_FUNC, BODY {
    ComPtr<IXMLDOMNode> child;
    if (!As(args[0], IID_IXMLDOMNode, child)) return E_INVALIDARG;
    return GiveObject<IXMLDOMNode>(result, [&](IXMLDOMNode** o) { return Node(self).insertBefore(child.get(), args[1], o); });
  });
  // Both holders live until the body returns, so the two nodes stay referenced while the tree
  // changes under them.
  table.Bind("replaceChild", INVOKE_FUNC, BODY {
    ComPtr<IXMLDOMNode> child;
    ComPtr<IXMLDOMNode> old_child;
    if (!As(args[0], IID_IXMLDOMNode, child) || !As(args[1], IID_IXMLDOMNode, old_child)) return E_INVALIDARG;
    return GiveObject<IXMLDOMNode>(result, [&](IXMLDOMNode** o) { return Node(self).replaceChild(child.get(), old_child.get(), o); });
  });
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
  // The stylesheet is passed as a plain node; whether it can serve as one is for transformNode to
  // decide.
  table.Bind("transformNode", INVOKE_FUNC, BODY {
    ComPtr<IXMLDOMNode> stylesheet;
    if (!As(args[0], IID_IXMLDOMNode, stylesheet)) return E_INVALIDARG;
    return DispatchText(result, [&](BSTR* o) { return Node(self).transformNode(stylesheet.get(), o); });
  });
}

// The element and document interfaces each declare this method themselves, not through
// IXMLDOMNode. The template parameter therefore picks whose method is called, and it must match
// the table being filled.
template <class Interface>
void BindGetElementsByTagName(DispatchTable& table) {
  table.Bind("getElementsByTagName", INVOKE_FUNC, BODY {
    return GiveObject<IXMLDOMNodeList>(result, [&](IXMLDOMNodeList** o) {
      return Down<Interface>(self).getElementsByTagName(args[0].bstrVal, o);
    });
  });
}

// Adds the element's own members to a table that already has the node members; the bodies use Down
// because these methods lie beyond IXMLDOMNode.
void BindElement(DispatchTable& table) {
  using Element = IXMLDOMElement;
  table.Bind("tagName", INVOKE_PROPERTYGET, BODY { return DispatchText(result, [&](BSTR* o) { return Down<Element>(self).get_tagName(o); }); });
  // The value goes straight into the result, VT_NULL for a missing attribute. Any success code
  // becomes S_OK, so absence shows in the value and not in the return code.
  table.Bind("getAttribute", INVOKE_FUNC, BODY {
    const HRESULT hr = Down<Element>(self).getAttribute(args[0].bstrVal, &result);
    return FAILED(hr) ? hr : S_OK;
  });
  // The value stays a VARIANT, so setAttribute itself deals with types other than strings.
  table.Bind("setAttribute", INVOKE_FUNC, BODY { return Down<Element>(self).setAttribute(args[0].bstrVal, args[1]); });
  table.Bind("removeAttribute", INVOKE_FUNC, BODY { return Down<Element>(self).removeAttribute(args[0].bstrVal); });
  table.Bind("getAttributeNode", INVOKE_FUNC, BODY {
    return GiveObject<IXMLDOMAttribute>(result, [&](IXMLDOMAttribute** o) { return Down<Element>(self).getAttributeNode(args[0].bstrVal, o); });
  });
  // Asks for IXMLDOMAttribute and not just a node, so an element or text node is refused here.
  // FailWith gives a reason along with the code, which DispatchedObject::Invoke can hand on as the
  // exception; the node checks elsewhere answer a bare E_INVALIDARG.
  table.Bind("setAttributeNode", INVOKE_FUNC, BODY {
    ComPtr<IXMLDOMAttribute> attribute;
    if (!As(args[0], IID_IXMLDOMAttribute, attribute)) return FailWith(E_INVALIDARG, "setAttributeNode takes an attribute node");
    return GiveObject<IXMLDOMAttribute>(result, [&](IXMLDOMAttribute** o) { return Down<Element>(self).setAttributeNode(attribute.get(), o); });
  });
  table.Bind("removeAttributeNode", INVOKE_FUNC, BODY {
    ComPtr<IXMLDOMAttribute> attribute;
    if (!As(args[0], IID_IXMLDOMAttribute, attribute)) return FailWith(E_INVALIDARG, "removeAttributeNode takes an attribute node");
    return GiveObject<IXMLDOMAttribute>(result, [&](IXMLDOMAttribute** o) { return Down<Element>(self).removeAttributeNode(attribute.get(), o); });
  });
  table.Bind("normalize", INVOKE_FUNC, BODY { return Down<Element>(self).normalize(); });
  BindGetElementsByTagName<Element>(table);
}

// `name` and `value` are the attribute's own properties, bound beside nodeName and nodeValue from
// BindNode.
void BindAttribute(DispatchTable& table) {
  using Attribute = IXMLDOMAttribute;
  table.Bind("name", INVOKE_PROPERTYGET, BODY { return DispatchText(result, [&](BSTR* o) { return Down<Attribute>(self).get_name(o); }); });
  table.Bind("value", INVOKE_PROPERTYGET, BODY { return Down<Attribute>(self).get_value(&result); });
  table.Bind("value", INVOKE_PROPERTYPUT, BODY { return Down<Attribute>(self).put_value(args[0]); });
}

// Serves three node kinds. `text` is true for text and CDATA sections, which can be split, and
// false for comments, whose table ends with the character data members.
void BindCharacterData(DispatchTable& table, bool text) {
  using Data = IXMLDOMText;  // comments answer the members of character data it begins with
  table.Bind("data", INVOKE_PROPERTYGET, BODY { return DispatchText(result, [&](BSTR* o) { return Down<Data>(self).get_data(o); }); });
  table.Bind("data", INVOKE_PROPERTYPUT, BODY { return Down<Data>(self).put_data(args[0].bstrVal); });
  table.Bind("length", INVOKE_PROPERTYGET, BODY { return GiveLong(result, [&](int32_t* o) { return Down<Data>(self).get_length(o); }); });
  table.Bind("substringData", INVOKE_FUNC, BODY {
    return DispatchText(result, [&](BSTR* o) { return Down<Data>(self).substringData(args[0].lVal, args[1].lVal, o); });
  });
  table.Bind("appendData", INVOKE_FUNC, BODY { return Down<Data>(self).appendData(args[0].bstrVal); });
  table.Bind("insertData", INVOKE_FUNC, BODY { return Down<Data>(self).insertData(args[0].lVal, args[1].bstrVal); });
  table.Bind("deleteData", INVOKE_FUNC, BODY { return Down<Data>(self).deleteData(args[0].lVal, args[1].lVal); });
  table.Bind("replaceData", INVOKE_FUNC, BODY {
    return Down<Data>(self).replaceData(args[0].lVal, args[1].lVal, args[2].bstrVal);
  });
  // splitText is declared by IXMLDOMText and not by IXMLDOMCharacterData. A comment has no such
  // method, so binding it would send the call past the members the comment implements.
  if (!text) return;
  table.Bind("splitText", INVOKE_FUNC, BODY {
    return GiveObject<IXMLDOMText>(result, [&](IXMLDOMText** o) { return Down<Data>(self).splitText(args[0].lVal, o); });
  });
}

// `data` here is the instruction's own get_data and put_data, separate from the character data
// ones: the two interfaces share only IXMLDOMNode.
void BindProcessingInstruction(DispatchTable& table) {
  using Instruction = IXMLDOMProcessingInstruction;
  table.Bind("target", INVOKE_PROPERTYGET, BODY { return DispatchText(result, [&](BSTR* o) { return Down<Instruction>(self).get_target(o); }); });
  table.Bind("data", INVOKE_PROPERTYGET, BODY { return DispatchText(result, [&](BSTR* o) { return Down<Instruction>(self).get_data(o); }); });
  table.Bind("data", INVOKE_PROPERTYPUT, BODY { return Down<Instruction>(self).put_data(args[0].bstrVal); });
}

void BindDocument(DispatchTable& table) {
  using Document = IXMLDOMDocument2;
  BindGetElementsByTagName<Document>(table);
  table.Bind("documentElement", INVOKE_PROPERTYGET, BODY {
    return GiveObject<IXMLDOMElement>(result, [&](IXMLDOMElement** o) { return Down<Document>(self).get_documentElement(o); });
  });
  // Bound for assignment by reference only. A null argument or a node that is not an element gives
  // E_INVALIDARG, so the document element cannot be cleared this way.
  table.Bind("documentElement", INVOKE_PROPERTYPUTREF, BODY {
    ComPtr<IXMLDOMElement> element;
    if (!As(args[0], IID_IXMLDOMElement, element)) return E_INVALIDARG;
    return Down<Document>(self).putref_documentElement(element.get());
  });
  table.Bind("createElement", INVOKE_FUNC, BODY {
    return GiveObject<IXMLDOMElement>(result, [&](IXMLDOMElement** o) { return Down<Document>(self).createElement(args[0].bstrVal, o); });
  });
  table.Bind("createTextNode", INVOKE_FUNC, BODY {
    return GiveObject<IXMLDOMText>(result, [&](IXMLDOMText** o) { return Down<Document>(self).createTextNode(args[0].bstrVal, o); });
  });
  table.Bind("createAttribute", INVOKE_FUNC, BODY {
    return GiveObject<IXMLDOMAttribute>(result, [&](IXMLDOMAttribute** o) { return Down<Document>(self).createAttribute(args[0].bstrVal, o); });
  });
  table.Bind("createCDATASection", INVOKE_FUNC, BODY {
    return GiveObject<IXMLDOMText>(result, [&](IXMLDOMText** o) { return Down<Document>(self).createCDATASection(args[0].bstrVal, o); });
  });
  // The type named in GiveObject matters only for the call and for the conversion to IDispatch.
  // Which members the caller can then use depends on the table chosen by the new node's OwnIid.
  table.Bind("createComment", INVOKE_FUNC, BODY {
    return GiveObject<IXMLDOMCharacterData>(result, [&](IXMLDOMCharacterData** o) { return Down<Document>(self).createComment(args[0].bstrVal, o); });
  });
  table.Bind("createProcessingInstruction", INVOKE_FUNC, BODY {
    return GiveObject<IXMLDOMProcessingInstruction>(result, [&](IXMLDOMProcessingInstruction** o) {
      return Down<Document>(self).createProcessingInstruction(args[0].bstrVal, args[1].bstrVal, o);
    });
  });
  table.Bind("createDocumentFragment", INVOKE_FUNC, BODY {
    return GiveObject<IXMLDOMNode>(result, [&](IXMLDOMNode** o) { return Down<Document>(self).createDocumentFragment(o); });
  });
  table.Bind("async", INVOKE_PROPERTYGET, BODY { return GiveBool(result, [&](VARIANT_BOOL* o) { return Down<Document>(self).get_async(o); }); });
  table.Bind("async", INVOKE_PROPERTYPUT, BODY { return Down<Document>(self).put_async(args[0].boolVal); });
  table.Bind("validateOnParse", INVOKE_PROPERTYGET, BODY {
    return GiveBool(result, [&](VARIANT_BOOL* o) { return Down<Document>(self).get_validateOnParse(o); });
  });
  table.Bind("validateOnParse", INVOKE_PROPERTYPUT, BODY { return Down<Document>(self).put_validateOnParse(args[0].boolVal); });
  table.Bind("preserveWhiteSpace", INVOKE_PROPERTYGET, BODY {
    return GiveBool(result, [&](VARIANT_BOOL* o) { return Down<Document>(self).get_preserveWhiteSpace(o); });
  });
  table.Bind("preserveWhiteSpace", INVOKE_PROPERTYPUT, BODY { return Down<Document>(self).put_preserveWhiteSpace(args[0].boolVal); });
  table.Bind("parseError", INVOKE_PROPERTYGET, BODY {
    return GiveObject<IXMLDOMParseError>(result, [&](IXMLDOMParseError** o) { return Down<Document>(self).get_parseError(o); });
  });
  // The source stays a VARIANT because load accepts a byte array or a stream. A document that does
  // not parse makes load answer S_FALSE with a false flag; GiveBool turns that into S_OK and
  // VARIANT_FALSE, and parseError holds the reason.
  table.Bind("load", INVOKE_FUNC, BODY { return GiveBool(result, [&](VARIANT_BOOL* o) { return Down<Document>(self).load(args[0], o); }); });
  table.Bind("loadXML", INVOKE_FUNC, BODY {
    return GiveBool(result, [&](VARIANT_BOOL* o) { return Down<Document>(self).loadXML(args[0].bstrVal, o); });
  });
  table.Bind("save", INVOKE_FUNC, BODY { return Down<Document>(self).save(args[0]); });
  table.Bind("setProperty", INVOKE_FUNC, BODY { return Down<Document>(self).setProperty(args[0].bstrVal, args[1]); });
  // The property's type depends on its name, so getProperty writes the result itself.
  table.Bind("getProperty", INVOKE_FUNC, BODY { return Down<Document>(self).getProperty(args[0].bstrVal, &result); });
}

// Binds the interfaces that are not nodes, using Self for the cast. Each table must already have
// been added: operator[] on a missing IID would insert a null pointer, which is dereferenced at
// once. That is why Load runs this after its second loop.
void BindOthers(Tables& tables) {
  DispatchTable& list = *tables[IID_IXMLDOMNodeList];
  using List = IXMLDOMNodeList;
  // A property read that takes an argument: the index arrives as args[0], just as for a method.
  list.Bind("item", INVOKE_PROPERTYGET, BODY {
    return GiveObject<IXMLDOMNode>(result, [&](IXMLDOMNode** o) { return Self<List>(self).get_item(args[0].lVal, o); });
  });
  list.Bind("length", INVOKE_PROPERTYGET, BODY { return GiveLong(result, [&](int32_t* o) { return Self<List>(self).get_length(o); }); });
  list.Bind("nextNode", INVOKE_FUNC, BODY {
    return GiveObject<IXMLDOMNode>(result, [&](IXMLDOMNode** o) { return Self<List>(self).nextNode(o); });
  });
  list.Bind("reset", INVOKE_FUNC, BODY { return Self<List>(self).reset(); });

  // The map is bound apart from the list although both have item, length, nextNode and reset,
  // since neither interface derives from the other.
  DispatchTable& map = *tables[IID_IXMLDOMNamedNodeMap];
  using Map = IXMLDOMNamedNodeMap;
  map.Bind("item", INVOKE_PROPERTYGET, BODY {
    return GiveObject<IXMLDOMNode>(result, [&](IXMLDOMNode** o) { return Self<Map>(self).get_item(args[0].lVal, o); });
  });
  map.Bind("length", INVOKE_PROPERTYGET, BODY { return GiveLong(result, [&](int32_t* o) { return Self<Map>(self).get_length(o); }); });
  map.Bind("getNamedItem", INVOKE_FUNC, BODY {
    return GiveObject<IXMLDOMNode>(result, [&](IXMLDOMNode** o) { return Self<Map>(self).getNamedItem(args[0].bstrVal, o); });
  });
  map.Bind("setNamedItem", INVOKE_FUNC, BODY {
    ComPtr<IXMLDOMNode> item;
    if (!As(args[0], IID_IXMLDOMNode, item)) return E_INVALIDARG;
    return GiveObject<IXMLDOMNode>(result, [&](IXMLDOMNode** o) { return Self<Map>(self).setNamedItem(item.get(), o); });
  });
  map.Bind("removeNamedItem", INVOKE_FUNC, BODY {
    return GiveObject<IXMLDOMNode>(result, [&](IXMLDOMNode** o) { return Self<Map>(self).removeNamedItem(args[0].bstrVal, o); });
  });
  map.Bind("nextNode", INVOKE_FUNC, BODY {
    return GiveObject<IXMLDOMNode>(result, [&](IXMLDOMNode** o) { return Self<Map>(self).nextNode(o); });
  });
  map.Bind("reset", INVOKE_FUNC, BODY { return Self<Map>(self).reset(); });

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
  // Takes any node; putref_stylesheet decides whether it can be compiled.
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
  // Input and output go on as whole VARIANTS because each accepts several types: a document as
  // VT_DISPATCH or VT_UNKNOWN, and for output a stream or VT_EMPTY.
  processor.Bind("input", INVOKE_PROPERTYPUT, BODY { return Self<Processor>(self).put_input(args[0]); });
  processor.Bind("output", INVOKE_PROPERTYPUT, BODY { return Self<Processor>(self).put_output(args[0]); });
  processor.Bind("output", INVOKE_PROPERTYGET, BODY { return Self<Processor>(self).get_output(&result); });
  // The namespace may be left out: anything but VT_BSTR becomes a null BSTR. args[2] is read
  // either way, so `args` must hold an entry for each declared parameter, even one the caller
  // omitted.
  processor.Bind("addParameter", INVOKE_FUNC, BODY {
    return Self<Processor>(self).addParameter(args[0].bstrVal, args[1], args[2].vt == VT_BSTR ? args[2].bstrVal : nullptr);
  });
  // An argument that is not VT_DISPATCH is passed on as null, not refused here, so addObject
  // itself has to deal with null.
  processor.Bind("addObject", INVOKE_FUNC, BODY {
    return Self<Processor>(self).addObject(args[0].vt == VT_DISPATCH ? args[0].pdispVal : nullptr, args[1].bstrVal);
  });
  processor.Bind("transform", INVOKE_FUNC, BODY {
    return GiveBool(result, [&](VARIANT_BOOL* o) { return Self<Processor>(self).transform(o); });
  });
}

#undef BODY

// The node interfaces: each binds the node members and its own.
struct NodeInterfaceBinding {
  // A reference, not a copy: it must name an IID of static storage, as the constants in
  // msxml_interfaces.h are.
  const IID& iid;
  // Called after BindNode on the same table. Lambdas without captures convert to this pointer
  // type; an empty one stands for an interface that adds nothing to the node members.
  void (*bind_own)(DispatchTable& table);
};
// A new node interface needs a row here and a type in the type library. Traced for a comment: Load
// adds the table for IID_IXMLDOMComment, BindNode fills in the node members, then
// BindCharacterData runs with false and stops before splitText.
constexpr NodeInterfaceBinding kNodeInterfaces[] = {
    {IID_IXMLDOMNode, [](DispatchTable&) {}},
    {IID_IXMLDOMElement, BindElement},
    {IID_IXMLDOMAttribute, BindAttribute},
    {IID_IXMLDOMText, [](DispatchTable& table) { BindCharacterData(table, true); }},
    {IID_IXMLDOMCDATASection, [](DispatchTable& table) { BindCharacterData(table, true); }},
    {IID_IXMLDOMComment, [](DispatchTable& table) { BindCharacterData(table, false); }},
    {IID_IXMLDOMProcessingInstruction, BindProcessingInstruction},
    {IID_IXMLDOMDocumentFragment, [](DispatchTable&) {}},
    {IID_IXMLDOMDocument2, BindDocument},
};

// What one load produces. Members are destroyed in reverse order, so the tables go before the
// reference to the type library they were built from.
struct Library {
  ComPtr<ITypeLib> library;
  Tables tables;
};

// All or nothing: if the text does not load or one interface is missing from it, the result is
// null and the unique_ptr frees what was built so far. No partly filled set of tables is ever
// published.
std::unique_ptr<Library> Load() {
  auto loaded = std::make_unique<Library>();
  if (FAILED(LoadTypeLibFromText(MsxmlTypeLibraryText(), loaded->library.Receive()))) return nullptr;
  Tables& tables = loaded->tables;
  // Creates the empty table for one interface; members can be bound only after this. False means
  // the type library describes no type with that IID.
  const auto add = [&](const IID& iid) {
    ComPtr<ITypeInfo> info;
    if (FAILED(loaded->library->GetTypeInfoOfGuid(iid, info.Receive()))) return false;
    tables[iid] = std::make_unique<DispatchTable>(info.get());
    return true;
  };
  for (const NodeInterfaceBinding& node : kNodeInterfaces) {
    if (!add(node.iid)) return nullptr;
    BindNode(*tables[node.iid]);
    node.bind_own(*tables[node.iid]);
  }
  // Kept out of kNodeInterfaces because BindNode's bodies would treat these objects as
  // IXMLDOMNode, which they are not.
  for (const IID& iid : {IID_IXMLDOMNodeList, IID_IXMLDOMNamedNodeMap, IID_IXMLDOMParseError, IID_IXSLTemplate,
                         IID_IXSLProcessor}) {
    if (!add(iid)) return nullptr;
  }
  BindOthers(tables);
  return loaded;
}

// Loads on first use, once even when threads race; the others wait for the first. A Load that
// answers null is not tried again, so a failure lasts for the life of the process. Only an
// exception thrown from Load would let a later call retry.
const Library* TheLibrary() {
  static std::once_flag once;
  static std::unique_ptr<Library> library;
  std::call_once(once, [] { library = Load(); });
  return library.get();
}

}  // namespace

// Gives the shared table for an interface, owned by the library and not to be deleted. The answer
// is null when loading failed or the IID was not added; IID_IXMLDOMDocument and
// IID_IXMLDOMCharacterData, for example, have no table. DispatchedObject::Table uses the answer
// directly, so OwnIid must name an IID that Load adds.
DispatchTable* MsxmlDispatchTable(const IID& iid) {
  const Library* library = TheLibrary();
  if (!library) return nullptr;
  // find and not operator[], so an unknown IID adds no entry. The map does not change after Load,
  // so lookups from several threads need no lock of their own.
  const auto found = library->tables.find(iid);
  return found == library->tables.end() ? nullptr : found->second.get();
}

// The pointer is borrowed: no reference is added, so a caller that stores it or hands it out must
// call AddRef. Null when loading failed.
ITypeLib* MsxmlTypeLibrary() {
  const Library* library = TheLibrary();
  return library ? library->library.get() : nullptr;
}
