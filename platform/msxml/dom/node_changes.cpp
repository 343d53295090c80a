// What the node members change: texts and values, children put in, taken
// out and replaced, copies. No node is freed here: what leaves the document
// stays with the tree (xml_tree.h), so node objects held by pages stay valid.
#include "platform/msxml/dom/node_members.h"

#include <cctype>

namespace xml_node {
namespace {

// Carries out the changes that the node members ask for. Texts end in SetText, with SetValue
// converting a VARIANT on the way; children are placed by Insert, which Replace builds on, while
// ChildOf turns a caller's object into a child node that is proven to belong to the parent. Insert
// puts every node to be moved through Refusal before it moves the first, so a refused call leaves
// the tree as it was. Nodes taken out are detached through XmlTree, and copies are handed to it.
std::string Kind(xmlNodePtr node) {
  std::string kind = KindName(node);
  // The cast to unsigned char keeps the argument in the range toupper accepts where char is
  // signed.
  kind[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(kind[0])));
  return kind;
}

// Entity references count as text: they may stand in an attribute but not directly under a
// document.
bool IsText(xmlNodePtr node) {
  return node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE || node->type == XML_ENTITY_REF_NODE;
}

// Why `node` may not go under `parent` (ignoring `replaced`, a child about
// to go), or empty.
std::string Refusal(xmlNodePtr parent, xmlNodePtr node, xmlNodePtr replaced) {
  if (node->type == XML_DOCUMENT_NODE || node->type == XML_DTD_NODE) {
    return Kind(node) + " cannot be put into another node";
  }
  if (node->type == XML_ATTRIBUTE_NODE) return "An attribute is no child node: it is set with setAttributeNode";
  if (!HoldsChildren(parent)) return Kind(parent) + " cannot hold child nodes";
  if (parent->type == XML_ATTRIBUTE_NODE && !IsText(node)) return "An attribute holds text only";
  // A loop can arise only within one document. The walk starts at `parent` itself, so putting a
  // node into itself is caught as well as putting it below one of its descendants.
  if (node->doc == parent->doc) {
    for (xmlNodePtr up = parent; up; up = up->parent) {
      if (up == node) return "A node cannot be put under itself";
    }
  }
  if (parent->type != XML_DOCUMENT_NODE) return {};
  if (IsText(node)) return "Text cannot stand outside the document element";
  if (node->type == XML_ELEMENT_NODE) {
    for (xmlNodePtr child = parent->children; child; child = child->next) {
      // Two elements do not count: `node` itself, so the document element can be moved among its
      // siblings, and `replaced`, so a new document element can go in while the old one still
      // stands.
      if (child->type == XML_ELEMENT_NODE && child != node && child != replaced) {
        return "A document holds one element only";
      }
    }
  }
  return {};
}

HRESULT Refuse(const std::string& reason) { return FailWith(E_FAIL, reason); }

}  // namespace

void SetText(XmlTree& tree, xmlNodePtr node, const std::string& text) {
  const auto* value = reinterpret_cast<const xmlChar*>(text.c_str());
  if (node->type == XML_ELEMENT_NODE || node->type == XML_ATTRIBUTE_NODE || node->type == XML_DOCUMENT_FRAG_NODE) {
    // The text goes in literally: '&' and '<' are characters, not markup.
    tree.DetachChildren(node);
    // Empty text leaves the node without children instead of with an empty text node.
    if (!text.empty()) {
      xmlNodePtr made = xmlNewDocText(node->doc, value);
      // The tree takes charge of the new node before it is linked; the null that follows places it
      // last.
      tree.AddDetached(made);
      tree.InsertChild(node, made, nullptr);
    }
    return;
  }
  // Text, comments and processing instructions hold their content as
  // given; other nodes (a document, an entity reference) keep theirs.
  if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE || node->type == XML_COMMENT_NODE ||
      node->type == XML_PI_NODE) {
    xmlNodeSetContent(node, value);
  }
}

HRESULT SetValue(XmlTree& tree, xmlNodePtr node, const VARIANT& value) {
  VARIANT text;
  VariantInit(&text);
  // VT_NULL is not converted but stands for empty text. Conversion comes before the look at the
  // node's type, so an unsuitable value gives DISP_E_TYPEMISMATCH even for a node that has no
  // value to set.
  if (value.vt != VT_NULL && FAILED(VariantChangeType(&text, &value, 0, VT_BSTR))) return DISP_E_TYPEMISMATCH;
  const std::string utf8 = value.vt == VT_NULL ? std::string() : BstrToUtf8(text.bstrVal);
  VariantClear(&text);
  switch (node->type) {
    case XML_ATTRIBUTE_NODE:
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
    case XML_COMMENT_NODE:
    case XML_PI_NODE: SetText(tree, node, utf8); return S_OK;
    default: return Refuse(Kind(node) + " has no value to set");
  }
}

xmlNodePtr ChildOf(const XmlTree& tree, xmlNodePtr parent, IXMLDOMNode* child, const char* role) {
  XmlNodeAccess* access = NodeAccessOf(child);
  xmlNodePtr node = access ? access->XmlNode() : nullptr;
  // Attributes need their own test: their parent is the element, so the comparison of parents
  // alone would let them pass as children.
  if (!node || node->doc != tree.doc() || node->type == XML_ATTRIBUTE_NODE || node->parent != parent) {
    ReportXmlError(std::string("The ") + role + " is not a child of this node");
    return nullptr;
  }
  return node;
}

HRESULT Insert(const XmlTreeRef& tree, xmlNodePtr parent, IXMLDOMNode* child, xmlNodePtr before,
               xmlNodePtr replaced, IXMLDOMNode** placed) {
  XmlNodeAccess* access = NodeAccessOf(child);
  if (!access) return FailWith(E_INVALIDARG, "The new child is no node of an XML document");
  xmlNodePtr given = access->XmlNode();
  const bool fragment = given->type == XML_DOCUMENT_FRAG_NODE;
  // The children are copied into a vector because moving them changes the fragment's child list
  // during the loop below.
  const std::vector<xmlNodePtr> moving = fragment ? Children(given) : std::vector<xmlNodePtr>{given};
  int elements = 0;
  for (xmlNodePtr node : moving) {
    if (const std::string reason = Refusal(parent, node, replaced); !reason.empty()) return Refuse(reason);
    // Refusal sees only what is already under the document. For a fragment with elements a and b
    // and an empty document, both pass there; the count reaches 2 at b and refuses the whole
    // fragment.
    if (node->type == XML_ELEMENT_NODE && ++elements > 1 && parent->type == XML_DOCUMENT_NODE) {
      return Refuse("A document holds one element only");
    }
  }
  // The loop above tested the fragment's children, not the fragment, so a fragment put into itself
  // has to be caught here.
  if (fragment && given->doc == tree->doc()) {
    for (xmlNodePtr up = parent; up; up = up->parent) {
      if (up == given) return Refuse("A node cannot be put under itself");
    }
  }
  xmlNodePtr single = given;
  for (xmlNodePtr node : moving) {
    if (node == before) continue;  // before itself: already in place
    // What comes back may be a copy, when the node is from another document, so the steps below
    // work on `own` and no longer on `node`.
    xmlNodePtr own = tree->Adopt(node);
    if (!own) return E_OUTOFMEMORY;
    // `before` stays the same for all nodes, which keeps their order: x and then y before b gives
    // x, y, b.
    tree->InsertChild(parent, own, before);
    // A moved element declares the namespaces it uses where they are not in scope.
    if (own->type == XML_ELEMENT_NODE) xmlReconciliateNs(tree->doc(), own);
    single = own;
  }
  if (!placed) return S_OK;
  if (fragment) {
    // The pointer handed out carries a reference of its own for the caller.
    child->AddRef();
    *placed = child;
    return S_OK;
  }
  return Give(tree, single, placed);
}

HRESULT Remove(const XmlTreeRef& tree, xmlNodePtr parent, IXMLDOMNode* child, IXMLDOMNode** removed) {
  xmlNodePtr node = ChildOf(*tree, parent, child, "node to remove");
  // ChildOf has already reported the reason, so only the code is returned.
  if (!node) return E_INVALIDARG;
  tree->Detach(node);
  return removed ? Give(tree, node, removed) : S_OK;
}

HRESULT Replace(const XmlTreeRef& tree, xmlNodePtr parent, IXMLDOMNode* child, IXMLDOMNode* old_child,
                IXMLDOMNode** replaced) {
  xmlNodePtr old_node = ChildOf(*tree, parent, old_child, "node to replace");
  if (!old_node) return E_INVALIDARG;
  XmlNodeAccess* access = NodeAccessOf(child);
  // Replacing a child by itself succeeds and changes nothing. An object that is no XML node goes
  // on to Insert, which refuses it.
  if (!access || access->XmlNode() != old_node) {
    // The old child is both the place and the element left out of the count. It is detached only
    // after the insertion has succeeded, so a refused replacement leaves it where it was.
    const HRESULT inserted = Insert(tree, parent, child, old_node, old_node, nullptr);
    if (FAILED(inserted)) return inserted;
    tree->Detach(old_node);
  }
  return replaced ? Give(tree, old_node, replaced) : S_OK;
}

HRESULT Clone(const XmlTreeRef& tree, xmlNodePtr node, bool deep, IXMLDOMNode** copy) {
  if (!copy) return E_POINTER;
  *copy = nullptr;
  if (node->type == XML_DOCUMENT_NODE) {
    xmlDocPtr duplicate = xmlCopyDoc(reinterpret_cast<xmlDocPtr>(node), deep ? 1 : 0);
    if (!duplicate) return E_OUTOFMEMORY;
    auto copied = std::make_shared<XmlTree>(duplicate);
    // These belong to the XmlTree and not to the libxml2 document, so xmlCopyDoc does not carry
    // them over; XPath prefixes would be unknown in the copy.
    copied->selection_namespaces = tree->selection_namespaces;
    *copy = NewDomDocument(copied);
    return S_OK;
  }
  // For libxml2, 1 copies everything below and 2 copies attributes and namespaces without
  // children, so a shallow clone of an element keeps its attributes; 0 would drop them.
  xmlNodePtr duplicate = xmlDocCopyNode(node, node->doc, deep ? 1 : 2);
  if (!duplicate) return Refuse(Kind(node) + " cannot be copied");
  // The copy has no parent yet, so it is given to the tree before an object is made for it.
  tree->AddDetached(duplicate);
  return Give(tree, duplicate, copy);
}

}  // namespace xml_node
