// What the node members read: names, kinds, texts, markup and the node's
// neighbours as the DOM sees them.
#include "platform/msxml/dom/node_members.h"

namespace xml_node {

// The DOM gives texts, comments and documents fixed names, so these never reach the stored libxml2
// name. The other kinds use that name, or an empty string where there is none. Callers own the
// returned BSTR and free it, as CollectElements does.
BSTR Name(xmlNodePtr node) {
  switch (node->type) {
    case XML_TEXT_NODE: return Utf8ToBstr("#text");
    case XML_CDATA_SECTION_NODE: return Utf8ToBstr("#cdata-section");
    case XML_COMMENT_NODE: return Utf8ToBstr("#comment");
    case XML_DOCUMENT_NODE: return Utf8ToBstr("#document");
    case XML_DOCUMENT_FRAG_NODE: return Utf8ToBstr("#document-fragment");
    default: break;
  }
  std::string name = node->name ? reinterpret_cast<const char*>(node->name) : "";
  // libxml2 keeps the prefix apart from the local name, so prefix "p" and name "item" are joined
  // to "p:item". A default namespace has a null prefix and leaves the name bare. The type is
  // tested first because other node structures need not hold a namespace at this place.
  if ((node->type == XML_ELEMENT_NODE || node->type == XML_ATTRIBUTE_NODE) && node->ns && node->ns->prefix) {
    name = reinterpret_cast<const char*>(node->ns->prefix) + (":" + name);
  }
  return Utf8ToBstr(name);
}

// A plain cast will not do for every kind: libxml2 numbers a DTD node 14, while the DOM numbers a
// document type 10.
int32_t Type(xmlNodePtr node) {
  switch (node->type) {
    case XML_DTD_NODE: return NODE_DOCUMENT_TYPE;
    case XML_DOCUMENT_FRAG_NODE: return NODE_DOCUMENT_FRAGMENT;
    case XML_ENTITY_REF_NODE: return NODE_ENTITY_REFERENCE;
    default: return static_cast<int32_t>(node->type);
  }
}

const char* KindName(xmlNodePtr node) {
  switch (node->type) {
    case XML_ELEMENT_NODE: return "an element";
    case XML_ATTRIBUTE_NODE: return "an attribute";
    case XML_TEXT_NODE: return "a text node";
    case XML_CDATA_SECTION_NODE: return "a CDATA section";
    case XML_ENTITY_REF_NODE: return "an entity reference";
    case XML_PI_NODE: return "a processing instruction";
    case XML_COMMENT_NODE: return "a comment";
    case XML_DOCUMENT_NODE: return "a document";
    case XML_DTD_NODE: return "a document type";
    case XML_DOCUMENT_FRAG_NODE: return "a document fragment";
    default: return "this node";
  }
}

BSTR Text(xmlNodePtr node) { return TakeXmlString(xmlNodeGetContent(node)); }

BSTR Markup(xmlNodePtr node) {
  xmlBufferPtr buffer = xmlBufferCreate();
  if (node->type == XML_DOCUMENT_NODE) {
    // Dumping the children one at a time leaves out the XML declaration, which libxml2 does not
    // keep as a node. CRLF goes only between top-level nodes, so a comment followed by the root
    // element gives one line break and none at the end.
    for (xmlNodePtr child = node->children; child; child = child->next) {
      xmlNodeDump(buffer, node->doc, child, 0, 0);
      if (child->next) xmlBufferCat(buffer, reinterpret_cast<const xmlChar*>("\r\n"));
    }
  } else {
    xmlNodeDump(buffer, node->doc, node, 0, 0);
  }
  const char* text = reinterpret_cast<const char*>(xmlBufferContent(buffer));
  // libxml2 writes an attribute with the space that would separate it inside a tag. Only the
  // pointer moves on; the buffer still owns the text.
  if (node->type == XML_ATTRIBUTE_NODE && *text == ' ') ++text;  // name="value", as it stands alone
  // The conversion has to come before the free, since the text points into the buffer.
  BSTR markup = Utf8ToBstr(text);
  xmlBufferFree(buffer);
  return markup;
}

// Kinds without a value of their own, such as elements and documents, give VT_NULL rather than an
// empty string. VariantInit does not release earlier contents, so the caller passes a VARIANT that
// owns nothing, and clears it afterwards.
void Value(xmlNodePtr node, VARIANT* value) {
  VariantInit(value);
  switch (node->type) {
    case XML_ATTRIBUTE_NODE:
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
    case XML_COMMENT_NODE:
    case XML_PI_NODE:
      value->vt = VT_BSTR;
      value->bstrVal = Text(node);
      return;
    default: value->vt = VT_NULL;
  }
}

// In libxml2 an attribute's parent is its element and its neighbours are the other attributes; the
// DOM gives an attribute neither parent nor siblings, hence the null in these three.
xmlNodePtr Parent(xmlNodePtr node) { return node->type == XML_ATTRIBUTE_NODE ? nullptr : node->parent; }
xmlNodePtr PreviousSibling(xmlNodePtr node) { return node->type == XML_ATTRIBUTE_NODE ? nullptr : node->prev; }
xmlNodePtr NextSibling(xmlNodePtr node) { return node->type == XML_ATTRIBUTE_NODE ? nullptr : node->next; }

// Guards the children field: for an entity reference libxml2 points it at the entity declaration,
// which is no child in the DOM sense.
bool HoldsChildren(xmlNodePtr node) {
  return node->type == XML_ELEMENT_NODE || node->type == XML_ATTRIBUTE_NODE || node->type == XML_DOCUMENT_NODE ||
         node->type == XML_DOCUMENT_FRAG_NODE;
}

// The vector is a snapshot, so a caller can relink nodes while walking it. The pointers stay owned
// by the tree.
std::vector<xmlNodePtr> Children(xmlNodePtr node) {
  std::vector<xmlNodePtr> children;
  if (HoldsChildren(node)) {
    for (xmlNodePtr child = node->children; child; child = child->next) children.push_back(child);
  }
  return children;
}

namespace {
// Pushing an element before descending into it gives document order. The starting node itself is
// not reported, and the recursion goes as deep as the elements nest.
void CollectElements(xmlNodePtr node, const std::string& name, std::vector<xmlNodePtr>& found) {
  for (xmlNodePtr child = node->children; child; child = child->next) {
    if (child->type != XML_ELEMENT_NODE) continue;
    if (name == "*") {
      found.push_back(child);
    } else {
      BSTR qualified = Name(child);
      // Compares the name as written, prefix included: "item" does not find "p:item", and the
      // namespace URI plays no part.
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

// A null node is a normal answer here: WrapXmlNode turns it into null, and the caller gets S_FALSE
// with a null pointer, as for the parent of an attribute.
HRESULT Give(const XmlTreeRef& tree, xmlNodePtr node, IXMLDOMNode** out) {
  if (!out) return E_POINTER;
  *out = WrapXmlNode(tree, node);
  return *out ? S_OK : S_FALSE;
}

}  // namespace xml_node
