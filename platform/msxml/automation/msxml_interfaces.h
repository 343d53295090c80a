// The MSXML interfaces our XML classes answer, with MSXML's names, public
// identifiers and argument lists: documents, nodes of each kind (elements,
// attributes, text, CDATA sections, comments, processing instructions,
// document fragments), node lists, attribute maps, parse errors, XSL
// templates and processors.
//
// Every method runs under the process-wide COM critical section
// (platform/com/com_critical_section.h), so one document or template may be
// shared between threads. Strings cross as BSTR (UTF-16).
#pragma once

#include "platform/com/dispatch.h"

constexpr IID IID_IXMLDOMNode{0x2933BF80, 0x7B36, 0x11D2, {0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60}};
constexpr IID IID_IXMLDOMDocument{0x2933BF81, 0x7B36, 0x11D2, {0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60}};
constexpr IID IID_IXMLDOMDocument2{0x2933BF95, 0x7B36, 0x11D2, {0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60}};
constexpr IID IID_IXMLDOMElement{0x2933BF86, 0x7B36, 0x11D2, {0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60}};
constexpr IID IID_IXMLDOMAttribute{0x2933BF85, 0x7B36, 0x11D2, {0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60}};
constexpr IID IID_IXMLDOMCharacterData{0x2933BF84, 0x7B36, 0x11D2, {0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60}};
constexpr IID IID_IXMLDOMText{0x2933BF87, 0x7B36, 0x11D2, {0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60}};
constexpr IID IID_IXMLDOMComment{0x2933BF88, 0x7B36, 0x11D2, {0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60}};
constexpr IID IID_IXMLDOMProcessingInstruction{
    0x2933BF89, 0x7B36, 0x11D2, {0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60}};
constexpr IID IID_IXMLDOMCDATASection{0x2933BF8A, 0x7B36, 0x11D2, {0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60}};
constexpr IID IID_IXMLDOMDocumentFragment{
    0x3EFAA413, 0x272F, 0x11D2, {0x83, 0x6F, 0x00, 0x00, 0xF8, 0x7A, 0x77, 0x82}};
constexpr IID IID_IXMLDOMNamedNodeMap{0x2933BF83, 0x7B36, 0x11D2, {0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60}};
constexpr IID IID_IXMLDOMNodeList{0x2933BF82, 0x7B36, 0x11D2, {0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60}};
constexpr IID IID_IXMLDOMParseError{0x3EFAA426, 0x272F, 0x11D2, {0x83, 0x6F, 0x00, 0x00, 0xF8, 0x7A, 0x77, 0x82}};
constexpr IID IID_IXSLTemplate{0x2933BF93, 0x7B36, 0x11D2, {0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60}};
constexpr IID IID_IXSLProcessor{0x2933BF92, 0x7B36, 0x11D2, {0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60}};

constexpr CLSID CLSID_DOMDocument60{0x88D96A05, 0xF192, 0x11D4, {0xA6, 0x5F, 0x00, 0x40, 0x96, 0x32, 0x51, 0xE5}};
constexpr CLSID CLSID_FreeThreadedDOMDocument60{
    0x88D96A06, 0xF192, 0x11D4, {0xA6, 0x5F, 0x00, 0x40, 0x96, 0x32, 0x51, 0xE5}};
constexpr CLSID CLSID_XSLTemplate60{0x88D96A08, 0xF192, 0x11D4, {0xA6, 0x5F, 0x00, 0x40, 0x96, 0x32, 0x51, 0xE5}};

class IXMLDOMNodeList;
class IXMLDOMNamedNodeMap;
class IXMLDOMParseError;
class IXMLDOMElement;
class IXMLDOMAttribute;
class IXMLDOMDocument2;

// Node types as MSXML numbers them (those of libxml2 agree for these).
enum DOMNodeType : int32_t {
  NODE_ELEMENT = 1,
  NODE_ATTRIBUTE = 2,
  NODE_TEXT = 3,
  NODE_CDATA_SECTION = 4,
  NODE_ENTITY_REFERENCE = 5,
  NODE_PROCESSING_INSTRUCTION = 7,
  NODE_COMMENT = 8,
  NODE_DOCUMENT = 9,
  NODE_DOCUMENT_TYPE = 10,
  NODE_DOCUMENT_FRAGMENT = 11,
};

// A node's place and children change as in MSXML: a node put somewhere is
// taken from where it was (a node of another document is copied), a
// document fragment gives its children, and a node that cannot go there
// (an attribute among children, a second document element, a node under
// itself) fails with the thread's error information telling why.
class IXMLDOMNode : public IDispatch {
 public:
  virtual HRESULT get_nodeName(BSTR* name) = 0;
  // The text of an attribute, text, CDATA section, comment or processing
  // instruction; VT_NULL for other nodes, which cannot be given one.
  virtual HRESULT get_nodeValue(VARIANT* value) = 0;
  virtual HRESULT put_nodeValue(VARIANT value) = 0;
  virtual HRESULT get_nodeType(int32_t* type) = 0;
  virtual HRESULT get_text(BSTR* text) = 0;
  // Replaces the children by one text node holding `text` literally.
  virtual HRESULT put_text(BSTR text) = 0;
  virtual HRESULT get_xml(BSTR* xml) = 0;
  // Null (S_FALSE) for an attribute, a document and a detached node.
  virtual HRESULT get_parentNode(IXMLDOMNode** parent) = 0;
  virtual HRESULT get_firstChild(IXMLDOMNode** child) = 0;
  virtual HRESULT get_lastChild(IXMLDOMNode** child) = 0;
  virtual HRESULT get_previousSibling(IXMLDOMNode** sibling) = 0;
  virtual HRESULT get_nextSibling(IXMLDOMNode** sibling) = 0;
  virtual HRESULT get_childNodes(IXMLDOMNodeList** children) = 0;
  // An element's attributes; null (S_FALSE) for other nodes.
  virtual HRESULT get_attributes(IXMLDOMNamedNodeMap** attributes) = 0;
  // Null (S_FALSE) for the document itself.
  virtual HRESULT get_ownerDocument(IXMLDOMDocument2** document) = 0;
  virtual HRESULT hasChildNodes(VARIANT_BOOL* has) = 0;
  // Before `before` (a child node; VT_EMPTY, VT_NULL or a null object:
  // last).
  virtual HRESULT insertBefore(IXMLDOMNode* child, VARIANT before, IXMLDOMNode** inserted) = 0;
  virtual HRESULT replaceChild(IXMLDOMNode* child, IXMLDOMNode* old_child, IXMLDOMNode** replaced) = 0;
  virtual HRESULT appendChild(IXMLDOMNode* child, IXMLDOMNode** appended) = 0;
  virtual HRESULT removeChild(IXMLDOMNode* child, IXMLDOMNode** removed) = 0;
  // A copy in the same document, without parent.
  virtual HRESULT cloneNode(VARIANT_BOOL deep, IXMLDOMNode** copy) = 0;
  virtual HRESULT selectNodes(BSTR xpath, IXMLDOMNodeList** nodes) = 0;
  virtual HRESULT selectSingleNode(BSTR xpath, IXMLDOMNode** node) = 0;
  // The node (a document or an element of one) transformed by `stylesheet`.
  virtual HRESULT transformNode(IXMLDOMNode* stylesheet, BSTR* output) = 0;
};

class IXMLDOMElement : public IXMLDOMNode {
 public:
  virtual HRESULT get_tagName(BSTR* name) = 0;
  // VT_NULL when the element has no such attribute.
  virtual HRESULT getAttribute(BSTR name, VARIANT* value) = 0;
  virtual HRESULT setAttribute(BSTR name, VARIANT value) = 0;
  virtual HRESULT removeAttribute(BSTR name) = 0;
  // Null (S_FALSE) when the element has no such attribute.
  virtual HRESULT getAttributeNode(BSTR name, IXMLDOMAttribute** attribute) = 0;
  // The attribute of the same name it replaces, or null (S_FALSE).
  virtual HRESULT setAttributeNode(IXMLDOMAttribute* attribute, IXMLDOMAttribute** replaced) = 0;
  virtual HRESULT removeAttributeNode(IXMLDOMAttribute* attribute, IXMLDOMAttribute** removed) = 0;
  virtual HRESULT getElementsByTagName(BSTR name, IXMLDOMNodeList** nodes) = 0;
  // Joins adjacent text nodes below the element and drops empty ones.
  virtual HRESULT normalize() = 0;
};

class IXMLDOMAttribute : public IXMLDOMNode {
 public:
  virtual HRESULT get_name(BSTR* name) = 0;
  virtual HRESULT get_value(VARIANT* value) = 0;
  virtual HRESULT put_value(VARIANT value) = 0;
};

// Text, CDATA sections and comments. Offsets and counts are in UTF-16 code
// units, as MSXML counts; an offset past the end is E_INVALIDARG, a count
// reaching past the end stops there.
class IXMLDOMCharacterData : public IXMLDOMNode {
 public:
  virtual HRESULT get_data(BSTR* data) = 0;
  virtual HRESULT put_data(BSTR data) = 0;
  virtual HRESULT get_length(int32_t* length) = 0;
  virtual HRESULT substringData(int32_t offset, int32_t count, BSTR* data) = 0;
  virtual HRESULT appendData(BSTR data) = 0;
  virtual HRESULT insertData(int32_t offset, BSTR data) = 0;
  virtual HRESULT deleteData(int32_t offset, int32_t count) = 0;
  virtual HRESULT replaceData(int32_t offset, int32_t count, BSTR data) = 0;
};

class IXMLDOMText : public IXMLDOMCharacterData {
 public:
  // Keeps the text before `offset`; the rest becomes a new node of the same
  // kind after this one.
  virtual HRESULT splitText(int32_t offset, IXMLDOMText** rest) = 0;
};

class IXMLDOMProcessingInstruction : public IXMLDOMNode {
 public:
  virtual HRESULT get_target(BSTR* target) = 0;
  virtual HRESULT get_data(BSTR* data) = 0;
  virtual HRESULT put_data(BSTR data) = 0;
};

class IXMLDOMDocument2 : public IXMLDOMNode {
 public:
  virtual HRESULT get_documentElement(IXMLDOMElement** element) = 0;
  // `element` (a copy of it when it belongs to another document) becomes the
  // document element.
  virtual HRESULT putref_documentElement(IXMLDOMElement* element) = 0;
  // New nodes of the document, without parent.
  virtual HRESULT createElement(BSTR name, IXMLDOMElement** element) = 0;
  virtual HRESULT createAttribute(BSTR name, IXMLDOMAttribute** attribute) = 0;
  virtual HRESULT createTextNode(BSTR text, IXMLDOMText** node) = 0;
  virtual HRESULT createCDATASection(BSTR text, IXMLDOMText** node) = 0;
  virtual HRESULT createComment(BSTR text, IXMLDOMCharacterData** node) = 0;
  virtual HRESULT createProcessingInstruction(BSTR target, BSTR data, IXMLDOMProcessingInstruction** node) = 0;
  virtual HRESULT createDocumentFragment(IXMLDOMNode** fragment) = 0;
  virtual HRESULT getElementsByTagName(BSTR name, IXMLDOMNodeList** nodes) = 0;
  virtual HRESULT get_async(VARIANT_BOOL* async) = 0;
  virtual HRESULT put_async(VARIANT_BOOL async) = 0;
  virtual HRESULT get_validateOnParse(VARIANT_BOOL* validate) = 0;
  virtual HRESULT put_validateOnParse(VARIANT_BOOL validate) = 0;
  virtual HRESULT get_preserveWhiteSpace(VARIANT_BOOL* preserve) = 0;
  virtual HRESULT put_preserveWhiteSpace(VARIANT_BOOL preserve) = 0;
  virtual HRESULT get_parseError(IXMLDOMParseError** error) = 0;
  // From a byte array (VT_ARRAY|VT_UI1) or an IStream; a path or URL
  // (a string) answers E_ACCESSDENIED. S_FALSE and a false flag for a
  // document that does not parse (parseError tells why).
  virtual HRESULT load(VARIANT source, VARIANT_BOOL* loaded) = 0;
  virtual HRESULT loadXML(BSTR xml, VARIANT_BOOL* loaded) = 0;
  // Writes the document, in the encoding its declaration names (UTF-8
  // without one), to a destination text that the program's save writer
  // permits (xml_save_target.h); E_ACCESSDENIED for any other destination,
  // with the reason as the thread's error information.
  virtual HRESULT save(VARIANT destination) = 0;
  // ProhibitDTD, SelectionLanguage ("XPath" only), SelectionNamespaces,
  // AllowXsltScript, AllowDocumentFunction, NewParser; E_INVALIDARG for
  // others.
  virtual HRESULT setProperty(BSTR name, VARIANT value) = 0;
  virtual HRESULT getProperty(BSTR name, VARIANT* value) = 0;
};

class IXMLDOMNodeList : public IDispatch {
 public:
  virtual HRESULT get_length(int32_t* length) = 0;
  virtual HRESULT get_item(int32_t index, IXMLDOMNode** node) = 0;
  // The next node of the walk; null (S_FALSE) past the end.
  virtual HRESULT nextNode(IXMLDOMNode** node) = 0;
  virtual HRESULT reset() = 0;
};

// An element's attributes, live: what the element has when asked.
class IXMLDOMNamedNodeMap : public IDispatch {
 public:
  // Null (S_FALSE) when there is none of that (qualified) name.
  virtual HRESULT getNamedItem(BSTR name, IXMLDOMNode** item) = 0;
  // Puts the attribute on the element, replacing the one of its name.
  virtual HRESULT setNamedItem(IXMLDOMNode* item, IXMLDOMNode** added) = 0;
  virtual HRESULT removeNamedItem(BSTR name, IXMLDOMNode** removed) = 0;
  virtual HRESULT get_item(int32_t index, IXMLDOMNode** item) = 0;
  virtual HRESULT get_length(int32_t* length) = 0;
  // The next attribute of the walk; null (S_FALSE) past the end.
  virtual HRESULT nextNode(IXMLDOMNode** item) = 0;
  virtual HRESULT reset() = 0;
};

class IXMLDOMParseError : public IDispatch {
 public:
  virtual HRESULT get_errorCode(int32_t* code) = 0;  // 0: no error
  virtual HRESULT get_url(BSTR* url) = 0;
  virtual HRESULT get_reason(BSTR* reason) = 0;
  virtual HRESULT get_srcText(BSTR* text) = 0;  // the offending line
  virtual HRESULT get_line(int32_t* line) = 0;
  virtual HRESULT get_linepos(int32_t* column) = 0;
  virtual HRESULT get_filepos(int32_t* position) = 0;
};

class IXSLProcessor;

class IXSLTemplate : public IDispatch {
 public:
  // Compiles the document (IXMLDOMDocument2) as the stylesheet.
  virtual HRESULT putref_stylesheet(IXMLDOMNode* stylesheet) = 0;
  virtual HRESULT createProcessor(IXSLProcessor** processor) = 0;
};

class IXSLProcessor : public IDispatch {
 public:
  // A document (VT_DISPATCH or VT_UNKNOWN answering IXMLDOMNode).
  virtual HRESULT put_input(VARIANT input) = 0;
  // An IStream (VT_UNKNOWN or VT_DISPATCH) the result is written to, or
  // VT_EMPTY: the result is kept as text for get_output.
  virtual HRESULT put_output(VARIANT output) = 0;
  virtual HRESULT get_output(VARIANT* output) = 0;
  // A string, number, bool or date, passed as the global parameter `name`.
  virtual HRESULT addParameter(BSTR name, VARIANT value, BSTR namespace_uri) = 0;
  // Each member of the object's type information becomes an XPath function
  // in `namespace_uri`.
  virtual HRESULT addObject(IDispatch* object, BSTR namespace_uri) = 0;
  virtual HRESULT transform(VARIANT_BOOL* done) = 0;
};
