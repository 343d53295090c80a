/*
 * Does the libxml2 side of the node objects: names, type numbers, text, markup and links between
 * nodes, converted to the forms MSXML callers expect. The functions work on raw nodes and take no
 * lock themselves; the NodeMembers methods call them with the COM critical section held. Give then
 * turns a raw node into an object for the caller.
 */
#include "platform/msxml/node_members.h"

#include <libxml/xpath.h>

namespace xml_node {

BSTR Name(xmlNodePtr node) {
  switch (node->type) {
    case XML_TEXT_NODE: return Utf8ToBstr("#text");
    case XML_CDATA_SECTION_NODE: return Utf8ToBstr("#cdata-section");
    case XML_COMMENT_NODE: return Utf8ToBstr("#comment");
    case XML_DOCUMENT_NODE: return Utf8ToBstr("#document");
    case XML_DOCUMENT_FRAG_NODE: return Utf8ToBstr("#document-fragment");
    default: break;
  }
  // Elements and attributes get their prefix back, so prefix "xsl" and name "template" give
  // "xsl:template". The type is tested before ns because other libxml2 structures, such as a DTD,
  // have no ns field there.
  std::string name = node->name ? reinterpret_cast<const char*>(node->name) : "";
  if ((node->type == XML_ELEMENT_NODE || node->type == XML_ATTRIBUTE_NODE) && node->ns && node->ns->prefix) {
    name = reinterpret_cast<const char*>(node->ns->prefix) + (":" + name);
  }
  return Utf8ToBstr(name);
}

int32_t Type(xmlNodePtr node) {
  switch (node->type) {
    case XML_DTD_NODE: return 10;  // MSXML's document type
    case XML_DOCUMENT_FRAG_NODE: return 11;
    case XML_ENTITY_REF_NODE: return 5;
    // Works because libxml2 numbers these types as the DOM does: element 1, text 3, document 9.
    default: return static_cast<int32_t>(node->type);
  }
}

BSTR Text(xmlNodePtr node) { return TakeXmlString(xmlNodeGetContent(node)); }

void SetText(XmlTree& tree, xmlNodePtr node, const std::string& text) {
  const auto* value = reinterpret_cast<const xmlChar*>(text.c_str());
  if (node->type == XML_ELEMENT_NODE || node->type == XML_ATTRIBUTE_NODE || node->type == XML_DOCUMENT_FRAG_NODE) {
    // The text goes in literally: '&' and '<' are characters, not markup.
    tree.DetachChildren(node);
    // Empty text leaves the node with no child at all, not with an empty text node.
    if (!text.empty()) LinkLast(node, xmlNewDocText(node->doc, value));
    return;
  }
  // Text, comments and the like hold their content as given.
  if (node->type != XML_DOCUMENT_NODE) xmlNodeSetContent(node, value);
}

BSTR Markup(xmlNodePtr node) {
  xmlBufferPtr buffer = xmlBufferCreate();
  if (node->type == XML_DOCUMENT_NODE) {
    // Top-level nodes are dumped one by one with a line break between them and none after the
    // last. The XML declaration is not a node, so it does not appear.
    for (xmlNodePtr child = node->children; child; child = child->next) {
      xmlNodeDump(buffer, node->doc, child, 0, 0);
      if (child->next) xmlBufferCat(buffer, reinterpret_cast<const xmlChar*>("\r\n"));
    }
  } else {
    xmlNodeDump(buffer, node->doc, node, 0, 0);
  }
  BSTR markup = Utf8ToBstr(reinterpret_cast<const char*>(xmlBufferContent(buffer)));
  xmlBufferFree(buffer);
  return markup;
}

// The child must be unlinked beforehand, as its old parent and siblings are not updated.
void LinkLast(xmlNodePtr parent, xmlNodePtr child) {
  child->parent = parent;
  child->next = nullptr;
  child->prev = parent->last;
  if (parent->last) parent->last->next = child;
  else parent->children = child;
  parent->last = child;
}

std::vector<xmlNodePtr> Children(xmlNodePtr node) {
  std::vector<xmlNodePtr> children;
  // Other types are left out because their children field can mean something else; an entity
  // reference's points to the entity's declaration.
  if (node->type == XML_ATTRIBUTE_NODE || node->type == XML_ELEMENT_NODE || node->type == XML_DOCUMENT_NODE ||
      node->type == XML_DOCUMENT_FRAG_NODE) {
    for (xmlNodePtr child = node->children; child; child = child->next) children.push_back(child);
  }
  return children;
}

namespace {
// Walks depth first, so matches come in document order, a parent before its descendants. The
// starting node itself is not tested.
void CollectElements(xmlNodePtr node, const std::string& name, std::vector<xmlNodePtr>& found) {
  for (xmlNodePtr child = node->children; child; child = child->next) {
    if (child->type != XML_ELEMENT_NODE) continue;
    if (name == "*") {
      found.push_back(child);
    } else {
      BSTR qualified = Name(child);
      if (BstrToUtf8(qualified) == name) found.push_back(child);
      SysFreeString(qualified);
    }
    CollectElements(child, name, found);
  }
}
}  // namespace

std::vector<xmlNodePtr> ElementsByTagName(xmlNodePtr node, const std::string& name) {
  std::vector<xmlNodePtr> found;
  CollectElements(node, name, found);
  return found;
}

HRESULT Give(const XmlTreeRef& tree, xmlNodePtr node, IXMLDOMNode** out) {
  if (!out) return E_POINTER;
  *out = WrapXmlNode(tree, node);
  return *out ? S_OK : S_FALSE;
}

}  // namespace xml_node
