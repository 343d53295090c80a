/*
 * Builds the text of the MSXML2 type library from fragments, so that members shared by several
 * interfaces are written once. Each fragment holds member lines with a kind, a member number and a
 * signature. NodeInterface puts a header line, the node members and an interface's own fragments
 * together, and MsxmlTypeLibraryText joins these blocks with the list, map, error and XSL
 * interfaces and the classes. The text is built on the first call and kept, so later calls hand
 * out the same characters.
 */
#include <initializer_list>
#include <string>

#include "platform/msxml/automation/msxml_type_library.h"

namespace {

// The members every node interface has (documents, elements, attributes ...
// are nodes); each interface lists them again, as its call table holds its
// own members.
constexpr char kNodeMembers[] = R"(
  propget 1 HRESULT nodeName([out, retval] BSTR* name)
  propget 2 HRESULT nodeValue([out, retval] VARIANT* value)
  propput 2 HRESULT nodeValue(VARIANT value)
  propget 3 HRESULT nodeType([out, retval] long* type)
  propget 4 HRESULT text([out, retval] BSTR* text)
  propput 4 HRESULT text(BSTR text)
  propget 5 HRESULT xml([out, retval] BSTR* xml)
  propget 6 HRESULT parentNode([out, retval] IDispatch** parent)
  propget 7 HRESULT firstChild([out, retval] IDispatch** child)
  propget 8 HRESULT lastChild([out, retval] IDispatch** child)
  propget 9 HRESULT previousSibling([out, retval] IDispatch** sibling)
  propget 10 HRESULT nextSibling([out, retval] IDispatch** sibling)
  propget 11 HRESULT childNodes([out, retval] IDispatch** children)
  propget 12 HRESULT attributes([out, retval] IDispatch** attributes)
  propget 13 HRESULT ownerDocument([out, retval] IDispatch** document)
  method 14 HRESULT hasChildNodes([out, retval] bool* has)
  method 15 HRESULT insertBefore(IDispatch* child, [optional] VARIANT before, [out, retval] IDispatch** inserted)
  method 16 HRESULT replaceChild(IDispatch* child, IDispatch* oldChild, [out, retval] IDispatch** replaced)
  method 17 HRESULT appendChild(IDispatch* child, [out, retval] IDispatch** appended)
  method 18 HRESULT removeChild(IDispatch* child, [out, retval] IDispatch** removed)
  method 19 HRESULT cloneNode(bool deep, [out, retval] IDispatch** copy)
  method 20 HRESULT selectNodes(BSTR xpath, [out, retval] IDispatch** nodes)
  method 21 HRESULT selectSingleNode(BSTR xpath, [out, retval] IDispatch** node)
  method 22 HRESULT transformNode(IDispatch* stylesheet, [out, retval] BSTR* output)
)";

// Kept apart because both IXMLDOMElement and IXMLDOMDocument2 take it. Its number 37 fills the gap
// that kElementMembers leaves between 36 and 38 and lies outside the document's 70 to 86, so it
// collides with nothing in either interface.
constexpr char kGetElementsByTagName[] = R"(
  method 37 HRESULT getElementsByTagName(BSTR name, [out, retval] IDispatch** nodes)
)";

// Numbers 30 to 38, without 37, which comes from kGetElementsByTagName. The node members use 1 to
// 22 and are joined into the same interface, so a number added here must stay clear of those as
// well as of 37.
constexpr char kElementMembers[] = R"(
  propget 30 HRESULT tagName([out, retval] BSTR* name)
  method 31 HRESULT getAttribute(BSTR name, [out, retval] VARIANT* value)
  method 32 HRESULT setAttribute(BSTR name, VARIANT value)
  method 33 HRESULT removeAttribute(BSTR name)
  method 34 HRESULT getAttributeNode(BSTR name, [out, retval] IDispatch** attribute)
  method 35 HRESULT setAttributeNode(IDispatch* attribute, [out, retval] IDispatch** replaced)
  method 36 HRESULT removeAttributeNode(IDispatch* attribute, [out, retval] IDispatch** removed)
  method 38 HRESULT normalize()
)";

// The get and put lines of a property share one number, here 41 for value, because they are two
// ways to call one member. The name has a propget only, so callers can read but not assign it.
constexpr char kAttributeMembers[] = R"(
  propget 40 HRESULT name([out, retval] BSTR* name)
  propget 41 HRESULT value([out, retval] VARIANT* value)
  propput 41 HRESULT value(VARIANT value)
)";

// Shared by text, CDATA sections and comments, with numbers from 50. Offsets and counts are long
// and, like length, are counted in UTF-16 units by the methods in dom_character_data.cpp. The
// member data has number 50 here but 61 in processing instructions, so a number found for one
// interface must not be used on another.
constexpr char kCharacterDataMembers[] = R"(
  propget 50 HRESULT data([out, retval] BSTR* data)
  propput 50 HRESULT data(BSTR data)
  propget 51 HRESULT length([out, retval] long* length)
  method 52 HRESULT substringData(long offset, long count, [out, retval] BSTR* data)
  method 53 HRESULT appendData(BSTR data)
  method 54 HRESULT insertData(long offset, BSTR data)
  method 55 HRESULT deleteData(long offset, long count)
  method 56 HRESULT replaceData(long offset, long count, BSTR data)
)";

// Separate from the character data members so that IXMLDOMComment can be built without it. Text
// and CDATA sections take both fragments, where 57 follows on from 56. This agrees with the code
// behind it, which answers E_NOTIMPL when a comment is split.
constexpr char kSplitText[] = R"(
  method 57 HRESULT splitText(long offset, [out, retval] IDispatch** rest)
)";

// Only target and data are added to the node members. The target has no propput, so it is fixed
// once the instruction is created, while data can be replaced.
constexpr char kProcessingInstructionMembers[] = R"(
  propget 60 HRESULT target([out, retval] BSTR* target)
  propget 61 HRESULT data([out, retval] BSTR* data)
  propput 61 HRESULT data(BSTR data)
)";

// Numbers 70 to 86. Member documentElement pairs propget with propputref, not propput, because
// what is assigned is an object reference and not a value. The load methods return their success
// as a bool beside the HRESULT, since a document that does not parse answers S_FALSE, which is no
// failure code.
constexpr char kDocumentMembers[] = R"(
  propget 70 HRESULT documentElement([out, retval] IDispatch** element)
  propputref 70 HRESULT documentElement(IDispatch* element)
  method 71 HRESULT createElement(BSTR name, [out, retval] IDispatch** element)
  method 72 HRESULT createTextNode(BSTR text, [out, retval] IDispatch** node)
  method 73 HRESULT createAttribute(BSTR name, [out, retval] IDispatch** attribute)
  method 74 HRESULT createCDATASection(BSTR text, [out, retval] IDispatch** node)
  method 75 HRESULT createComment(BSTR text, [out, retval] IDispatch** node)
  method 76 HRESULT createProcessingInstruction(BSTR target, BSTR data, [out, retval] IDispatch** node)
  method 77 HRESULT createDocumentFragment([out, retval] IDispatch** fragment)
  propget 78 HRESULT async([out, retval] bool* async)
  propput 78 HRESULT async(bool async)
  propget 79 HRESULT validateOnParse([out, retval] bool* validate)
  propput 79 HRESULT validateOnParse(bool validate)
  propget 80 HRESULT preserveWhiteSpace([out, retval] bool* preserve)
  propput 80 HRESULT preserveWhiteSpace(bool preserve)
  propget 81 HRESULT parseError([out, retval] IDispatch** error)
  method 82 HRESULT load(VARIANT source, [out, retval] bool* loaded)
  method 83 HRESULT loadXML(BSTR xml, [out, retval] bool* loaded)
  method 84 HRESULT save(VARIANT destination)
  method 85 HRESULT setProperty(BSTR name, VARIANT value)
  method 86 HRESULT getProperty(BSTR name, [out, retval] VARIANT* value)
)";

// The interfaces that are no nodes, and the classes.
constexpr char kOthers[] = R"(
interface IXMLDOMNodeList {2933BF82-7B36-11D2-B20E-00C04F983E60} dispatch dual
  propget 0 HRESULT item(long index, [out, retval] IDispatch** node)
  propget 1 HRESULT length([out, retval] long* length)
  method 2 HRESULT nextNode([out, retval] IDispatch** node)
  method 3 HRESULT reset()
end
interface IXMLDOMNamedNodeMap {2933BF83-7B36-11D2-B20E-00C04F983E60} dispatch dual
  propget 0 HRESULT item(long index, [out, retval] IDispatch** item)
  propget 1 HRESULT length([out, retval] long* length)
  method 2 HRESULT getNamedItem(BSTR name, [out, retval] IDispatch** item)
  method 3 HRESULT setNamedItem(IDispatch* item, [out, retval] IDispatch** added)
  method 4 HRESULT removeNamedItem(BSTR name, [out, retval] IDispatch** removed)
  method 5 HRESULT nextNode([out, retval] IDispatch** item)
  method 6 HRESULT reset()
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

// One node interface: its line, the node members, its own members.
std::string NodeInterface(const char* head, std::initializer_list<const char*> own) {
  // No line break is written after the header because each fragment is a raw string that starts
  // with one. For the attribute interface the result begins "interface IXMLDOMAttribute {...}
  // dispatch dual", then a new line with propget 1. A fragment without that leading break would
  // run into the header.
  std::string text = std::string("interface ") + head + " dispatch dual" + kNodeMembers;
  // A fragment ends with a line break and the next one starts with one, so a blank line stands
  // between them in the finished text. An empty list, as IXMLDOMNode and IXMLDOMDocumentFragment
  // pass, leaves just the node members.
  for (const char* members : own) text += members;
  // The word end gets a line of its own because the last fragment, whichever it is, closes with a
  // line break.
  return text + "end\n";
}

}  // namespace

const char* MsxmlTypeLibraryText() {
  // A function-local static is initialised once, even when several threads make the first call
  // together. The fragments are joined in this order, so the coclass lines at the end of kOthers
  // come after the interfaces they name.
  static const std::string text =
      "library MSXML2 {F5078F18-C551-11D3-89B9-0000F81FE221} 6.0\n" +
      NodeInterface("IXMLDOMNode {2933BF80-7B36-11D2-B20E-00C04F983E60}", {}) +
      NodeInterface("IXMLDOMElement {2933BF86-7B36-11D2-B20E-00C04F983E60}", {kElementMembers, kGetElementsByTagName}) +
      NodeInterface("IXMLDOMAttribute {2933BF85-7B36-11D2-B20E-00C04F983E60}", {kAttributeMembers}) +
      NodeInterface("IXMLDOMText {2933BF87-7B36-11D2-B20E-00C04F983E60}", {kCharacterDataMembers, kSplitText}) +
      NodeInterface("IXMLDOMCDATASection {2933BF8A-7B36-11D2-B20E-00C04F983E60}",
                    {kCharacterDataMembers, kSplitText}) +
      NodeInterface("IXMLDOMComment {2933BF88-7B36-11D2-B20E-00C04F983E60}", {kCharacterDataMembers}) +
      NodeInterface("IXMLDOMProcessingInstruction {2933BF89-7B36-11D2-B20E-00C04F983E60}",
                    {kProcessingInstructionMembers}) +
      NodeInterface("IXMLDOMDocumentFragment {3EFAA413-272F-11D2-836F-0000F87A7782}", {}) +
      NodeInterface("IXMLDOMDocument2 {2933BF95-7B36-11D2-B20E-00C04F983E60}",
                    {kDocumentMembers, kGetElementsByTagName}) +
      kOthers;
  // The pointer refers to the static string, so callers must not free it, and it stays valid while
  // the process runs.
  return text.c_str();
}
