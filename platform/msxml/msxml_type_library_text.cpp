/*
 * Supplies the type library as text: the interfaces with their ids, members and dispatch ids, then
 * the creatable classes. It is cut into pieces in the middle of interfaces, so that the shared
 * node members can be written once and inserted after three different interface headers. The
 * pieces make sense only in the order in which the function at the end joins them.
 */
#include <string>

#include "platform/msxml/msxml_type_library.h"

namespace {

// The members every node interface has (documents and elements are nodes);
// each interface lists them again, as its call table holds its own members.
constexpr char kNodeMembers[] = R"(
  propget 1 HRESULT nodeName([out, retval] BSTR* name)
  propget 2 HRESULT nodeType([out, retval] long* type)
  propget 3 HRESULT text([out, retval] BSTR* text)
  propput 3 HRESULT text(BSTR text)
  propget 4 HRESULT xml([out, retval] BSTR* xml)
  propget 5 HRESULT parentNode([out, retval] IDispatch** parent)
  propget 6 HRESULT firstChild([out, retval] IDispatch** child)
  propget 7 HRESULT nextSibling([out, retval] IDispatch** sibling)
  propget 8 HRESULT childNodes([out, retval] IDispatch** children)
  method 9 HRESULT hasChildNodes([out, retval] bool* has)
  method 10 HRESULT appendChild(IDispatch* child, [out, retval] IDispatch** appended)
  method 11 HRESULT removeChild(IDispatch* child, [out, retval] IDispatch** removed)
  method 12 HRESULT cloneNode(bool deep, [out, retval] IDispatch** copy)
  method 13 HRESULT selectNodes(BSTR xpath, [out, retval] IDispatch** nodes)
  method 14 HRESULT selectSingleNode(BSTR xpath, [out, retval] IDispatch** node)
  method 15 HRESULT transformNode(IDispatch* stylesheet, [out, retval] BSTR* output)
)";

// Stops right after the interface header, with no line break and no "end". The node members that
// follow begin with the line break and leave the interface open.
constexpr char kHead[] = R"(library MSXML2 {F5078F18-C551-11D3-89B9-0000F81FE221} 6.0
interface IXMLDOMNode {2933BF80-7B36-11D2-B20E-00C04F983E60} dispatch dual)";

// The leading "end" closes IXMLDOMNode, whose members come just before this piece. It lands on a
// line of its own because the node members finish with a line break.
constexpr char kElement[] = R"(end
interface IXMLDOMElement {2933BF86-7B36-11D2-B20E-00C04F983E60} dispatch dual)";

// Numbers continue after the node members, which use 1 to 15 in the same interface; the element's
// own run from 20 to 24. The piece then closes the element and opens the document, ready for the
// third copy of the node members.
constexpr char kElementMembers[] = R"(
  propget 20 HRESULT tagName([out, retval] BSTR* name)
  method 21 HRESULT getAttribute(BSTR name, [out, retval] VARIANT* value)
  method 22 HRESULT setAttribute(BSTR name, VARIANT value)
  method 23 HRESULT removeAttribute(BSTR name)
  method 24 HRESULT getElementsByTagName(BSTR name, [out, retval] IDispatch** nodes)
end
interface IXMLDOMDocument2 {2933BF95-7B36-11D2-B20E-00C04F983E60} dispatch dual)";

// The document's own ids, 24 and 30 to 40, also stay clear of 1 to 15. A property's get and put
// share one id, as async does with 33, and the kind separates them. Id 0 is COM's default member,
// so a list used without a member name means item, and a parse error means errorCode. Objects are
// declared as IDispatch, which matches the VT_DISPATCH results and arguments of the bound
// functions.
constexpr char kDocumentMembers[] = R"(
  method 24 HRESULT getElementsByTagName(BSTR name, [out, retval] IDispatch** nodes)
  propget 30 HRESULT documentElement([out, retval] IDispatch** element)
  propputref 30 HRESULT documentElement(IDispatch* element)
  method 31 HRESULT createElement(BSTR name, [out, retval] IDispatch** element)
  method 32 HRESULT createTextNode(BSTR text, [out, retval] IDispatch** node)
  propget 33 HRESULT async([out, retval] bool* async)
  propput 33 HRESULT async(bool async)
  propget 34 HRESULT validateOnParse([out, retval] bool* validate)
  propput 34 HRESULT validateOnParse(bool validate)
  propget 35 HRESULT preserveWhiteSpace([out, retval] bool* preserve)
  propput 35 HRESULT preserveWhiteSpace(bool preserve)
  propget 36 HRESULT parseError([out, retval] IDispatch** error)
  method 37 HRESULT load(VARIANT source, [out, retval] bool* loaded)
  method 38 HRESULT loadXML(BSTR xml, [out, retval] bool* loaded)
  method 39 HRESULT setProperty(BSTR name, VARIANT value)
  method 40 HRESULT getProperty(BSTR name, [out, retval] VARIANT* value)
end
interface IXMLDOMNodeList {2933BF82-7B36-11D2-B20E-00C04F983E60} dispatch dual
  propget 0 HRESULT item(long index, [out, retval] IDispatch** node)
  propget 1 HRESULT length([out, retval] long* length)
  method 2 HRESULT nextNode([out, retval] IDispatch** node)
  method 3 HRESULT reset()
end
interface IXMLDOMParseError {3EFAA426-272F-11D2-836F-0000F87A7782} dispatch dual
  propget 0 HRESULT errorCode([out, retval] long* code)
  propget 1 HRESULT url([out, retval] BSTR* url)
  propget 2 HRESULT reason([out, retval] BSTR* reason)
  propget 3 HRESULT srcText([out, retval] BSTR* text)
  propget 4 HRESULT line([out, retval] long* line)
  propget 5 HRESULT linepos([out, retval] long* column)
  propget 6 HRESULT filepos([out, retval] long* position)
end
interface IXSLTemplate {2933BF93-7B36-11D2-B20E-00C04F983E60} dispatch dual
  propputref 1 HRESULT stylesheet(IDispatch* stylesheet)
  method 2 HRESULT createProcessor([out, retval] IDispatch** processor)
end
interface IXSLProcessor {2933BF92-7B36-11D2-B20E-00C04F983E60} dispatch dual
  propput 1 HRESULT input(VARIANT input)
  propput 2 HRESULT output(VARIANT output)
  propget 2 HRESULT output([out, retval] VARIANT* output)
  method 3 HRESULT addParameter(BSTR name, VARIANT value, [optional] BSTR namespaceURI)
  method 4 HRESULT addObject(IDispatch* object, BSTR namespaceURI)
  method 5 HRESULT transform([out, retval] bool* done)
end
coclass DOMDocument60 {88D96A05-F192-11D4-A65F-0040963251E5} Msxml2.DOMDocument.6.0 IXMLDOMDocument2
coclass FreeThreadedDOMDocument60 {88D96A06-F192-11D4-A65F-0040963251E5} Msxml2.FreeThreadedDOMDocument.6.0 IXMLDOMDocument2
coclass XSLTemplate60 {88D96A08-F192-11D4-A65F-0040963251E5} Msxml2.XSLTemplate.6.0 IXSLTemplate
)";

}  // namespace

// Joins the pieces on the first call; the language makes that initialisation happen once even with
// several threads. The pointer belongs to the static string, so callers may keep it but must not
// free or change it.
const char* MsxmlTypeLibraryText() {
  static const std::string text = std::string(kHead) + kNodeMembers + kElement + kNodeMembers + kElementMembers +
                                  kNodeMembers + kDocumentMembers;
  return text.c_str();
}
