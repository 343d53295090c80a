// The MSXML interfaces our XML classes answer, with MSXML's names, public
// identifiers and argument lists: documents, nodes and elements, node lists,
// parse errors, XSL templates and processors.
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
constexpr IID IID_IXMLDOMNodeList{0x2933BF82, 0x7B36, 0x11D2, {0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60}};
constexpr IID IID_IXMLDOMParseError{0x3EFAA426, 0x272F, 0x11D2, {0x83, 0x6F, 0x00, 0x00, 0xF8, 0x7A, 0x77, 0x82}};
constexpr IID IID_IXSLTemplate{0x2933BF93, 0x7B36, 0x11D2, {0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60}};
constexpr IID IID_IXSLProcessor{0x2933BF92, 0x7B36, 0x11D2, {0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60}};

constexpr CLSID CLSID_DOMDocument60{0x88D96A05, 0xF192, 0x11D4, {0xA6, 0x5F, 0x00, 0x40, 0x96, 0x32, 0x51, 0xE5}};
constexpr CLSID CLSID_FreeThreadedDOMDocument60{
    0x88D96A06, 0xF192, 0x11D4, {0xA6, 0x5F, 0x00, 0x40, 0x96, 0x32, 0x51, 0xE5}};
constexpr CLSID CLSID_XSLTemplate60{0x88D96A08, 0xF192, 0x11D4, {0xA6, 0x5F, 0x00, 0x40, 0x96, 0x32, 0x51, 0xE5}};

class IXMLDOMNodeList;
class IXMLDOMParseError;
class IXMLDOMElement;

// Node types as MSXML numbers them (those of libxml2 agree for these).
enum DOMNodeType : int32_t {
  NODE_ELEMENT = 1,
  NODE_ATTRIBUTE = 2,
  NODE_TEXT = 3,
  NODE_CDATA_SECTION = 4,
  NODE_PROCESSING_INSTRUCTION = 7,
  NODE_COMMENT = 8,
  NODE_DOCUMENT = 9,
};

class IXMLDOMNode : public IDispatch {
 public:
  virtual HRESULT get_nodeName(BSTR* name) = 0;
  virtual HRESULT get_nodeType(int32_t* type) = 0;
  virtual HRESULT get_text(BSTR* text) = 0;
  // Replaces the children by one text node holding `text` literally.
  virtual HRESULT put_text(BSTR text) = 0;
  virtual HRESULT get_xml(BSTR* xml) = 0;
  virtual HRESULT get_parentNode(IXMLDOMNode** parent) = 0;
  virtual HRESULT get_firstChild(IXMLDOMNode** child) = 0;
  virtual HRESULT get_nextSibling(IXMLDOMNode** sibling) = 0;
  virtual HRESULT get_childNodes(IXMLDOMNodeList** children) = 0;
  virtual HRESULT hasChildNodes(VARIANT_BOOL* has) = 0;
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
  virtual HRESULT getElementsByTagName(BSTR name, IXMLDOMNodeList** nodes) = 0;
};

class IXMLDOMDocument2 : public IXMLDOMNode {
 public:
  virtual HRESULT get_documentElement(IXMLDOMElement** element) = 0;
  // Takes a copy of `element` (of any document) as the document element.
  virtual HRESULT putref_documentElement(IXMLDOMElement* element) = 0;
  virtual HRESULT createElement(BSTR name, IXMLDOMElement** element) = 0;
  virtual HRESULT createTextNode(BSTR text, IXMLDOMNode** node) = 0;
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
