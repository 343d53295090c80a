// transformNode: a one-off run of a stylesheet document over a node's
// document, giving the result as text.
#include "platform/msxml/dom/node_members.h"
#include "platform/msxml/xslt/xsl_processor.h"

namespace xml_node {

HRESULT TransformToText(xmlNodePtr node, IXMLDOMNode* stylesheet, BSTR* output) {
  if (!output) return E_POINTER;
  *output = nullptr;
  XmlNodeAccess* access = NodeAccessOf(stylesheet);
  if (!access || access->XmlNode()->type != XML_DOCUMENT_NODE) return E_INVALIDARG;
  std::string error;
  XslStyleRef style = CompileXslStyle(access->Tree()->doc(), error);
  std::string text;
  const auto write = [&text](const char* bytes, int length) {
    text.append(bytes, static_cast<size_t>(length));
    return true;
  };
  if (!style || !RunXslTransform(*style, node->doc, {}, {}, nullptr, true, write, error)) {
    ReportXmlError(error);
    return E_FAIL;
  }
  *output = Utf8ToBstr(text);
  return S_OK;
}

}  // namespace xml_node
