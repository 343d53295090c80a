/*
 * Turns a document into bytes in its own encoding and hands them to the save writer. Markup does
 * all the encoding work in memory first, so the writer is not called for a document that cannot be
 * written.
 */
#include "platform/msxml/dom/document_save.h"

#include <strings.h>

#include <string>

#include <libxml/xmlsave.h>

#include "platform/msxml/automation/xml_error_report.h"
#include "platform/msxml/tree/xml_save_target.h"
#include "platform/msxml/tree/xml_text.h"

namespace {

bool IsDeclaration(xmlNodePtr node) {
  return node && node->type == XML_PI_NODE && node->name && strcasecmp(reinterpret_cast<const char*>(node->name), "xml") == 0;
}

// The document's markup in its own encoding, with one declaration; false
// when libxml2 cannot write that encoding.
bool Markup(xmlDocPtr doc, std::string& bytes, std::string& encoding) {
  const bool declared = IsDeclaration(doc->children);
  // A declaration made with createProcessingInstruction names the encoding.
  encoding = declared && doc->children->content
                 ? EncodingNamedBy(reinterpret_cast<const char*>(doc->children->content))
                 : "";
  // The encoding is chosen in order: the one named by a declaration node, the one libxml2 holds
  // for the document, then UTF-8.
  if (encoding.empty() && doc->encoding) encoding = reinterpret_cast<const char*>(doc->encoding);
  if (encoding.empty()) encoding = "UTF-8";
  xmlBufferPtr buffer = xmlBufferCreate();
  // A declaration node is written as part of the tree, so libxml2's own declaration is switched
  // off then, or the output would have two.
  xmlSaveCtxtPtr context = xmlSaveToBuffer(buffer, encoding.c_str(), declared ? XML_SAVE_NO_DECL : 0);
  const bool written = context && xmlSaveDoc(context, doc) >= 0;
  // Closing flushes what the context still holds, so the buffer is read only after this.
  if (context) xmlSaveClose(context);
  if (written) bytes.assign(reinterpret_cast<const char*>(xmlBufferContent(buffer)), xmlBufferLength(buffer));
  xmlBufferFree(buffer);
  return written;
}

}  // namespace

HRESULT SaveXmlDocument(xmlDocPtr doc, const VARIANT& destination) {
  if (destination.vt != VT_BSTR) {
    return FailWith(E_INVALIDARG, "save writes to a path of the file store or a temporary file only");
  }
  std::string bytes;
  std::string encoding;
  if (!Markup(doc, bytes, encoding)) {
    // Markup fills in the encoding before it tries to write, so the message can name it.
    return FailWith(E_INVALIDARG, "The document cannot be written in the encoding '" + encoding + "'");
  }
  std::string error;
  if (!WriteSavedXml(BstrToUtf8(destination.bstrVal), bytes, error)) return FailWith(E_ACCESSDENIED, error);
  return S_OK;
}
