// The members every node object has (documents and elements are nodes), over
// the libxml2 node of XmlNodeAccess. Methods run inside the process-wide COM
// critical section, whoever calls them.
#pragma once

#include <string>
#include <vector>

#include "platform/msxml/dispatched_object.h"
#include "platform/msxml/xml_node_access.h"
#include "platform/msxml/xml_text.h"

// Node operations shared by the node classes, on libxml2 nodes.
namespace xml_node {
// The strings returned here are newly allocated and belong to the caller, who frees them with
// SysFreeString or hands them out.
BSTR Name(xmlNodePtr node);
int32_t Type(xmlNodePtr node);
BSTR Text(xmlNodePtr node);
void SetText(XmlTree& tree, xmlNodePtr node, const std::string& text);
BSTR Markup(xmlNodePtr node);
// Appends without merging text nodes, so node objects stay valid.
void LinkLast(xmlNodePtr parent, xmlNodePtr child);
// A snapshot of the direct children, so relinking nodes later does not disturb a loop over it.
std::vector<xmlNodePtr> Children(xmlNodePtr node);
std::vector<xmlNodePtr> ElementsByTagName(xmlNodePtr node, const std::string& name);
HRESULT TransformToText(xmlNodePtr node, IXMLDOMNode* stylesheet, BSTR* output);
// S_FALSE and null out for none, as MSXML answers an absent node.
HRESULT Give(const XmlTreeRef& tree, xmlNodePtr node, IXMLDOMNode** out);
}  // namespace xml_node

// Implements the IXMLDOMNode members once for the node classes, whichever interface they expose.
// Each method enters the critical section before it touches the node, because another thread may
// be relinking the same tree.
template <class Interface>
class NodeMembers : public DispatchedObject<Interface>, public XmlNodeAccess {
 public:
  HRESULT get_nodeName(BSTR* name) override {
    std::lock_guard inside(ProcessComCriticalSection());
    if (!name) return E_POINTER;
    *name = xml_node::Name(this->XmlNode());
    return S_OK;
  }
  HRESULT get_nodeType(int32_t* type) override {
    std::lock_guard inside(ProcessComCriticalSection());
    if (!type) return E_POINTER;
    *type = xml_node::Type(this->XmlNode());
    return S_OK;
  }
  HRESULT get_text(BSTR* text) override {
    std::lock_guard inside(ProcessComCriticalSection());
    if (!text) return E_POINTER;
    *text = xml_node::Text(this->XmlNode());
    return S_OK;
  }
  HRESULT put_text(BSTR text) override {
    std::lock_guard inside(ProcessComCriticalSection());
    // The tree is passed along because SetText has it detach the old children.
    xml_node::SetText(*this->Tree(), this->XmlNode(), BstrToUtf8(text));
    return S_OK;
  }
  HRESULT get_xml(BSTR* xml) override {
    std::lock_guard inside(ProcessComCriticalSection());
    if (!xml) return E_POINTER;
    *xml = xml_node::Markup(this->XmlNode());
    return S_OK;
  }
  HRESULT get_parentNode(IXMLDOMNode** parent) override {
    std::lock_guard inside(ProcessComCriticalSection());
    // Give checks the out pointer and handles a null parent. The root element's parent is the
    // document node, as libxml2 links it.
    return xml_node::Give(this->Tree(), this->XmlNode()->parent, parent);
  }
  HRESULT get_firstChild(IXMLDOMNode** child) override {
    std::lock_guard inside(ProcessComCriticalSection());
    return xml_node::Give(this->Tree(), this->XmlNode()->children, child);
  }
  HRESULT get_nextSibling(IXMLDOMNode** sibling) override {
    std::lock_guard inside(ProcessComCriticalSection());
    return xml_node::Give(this->Tree(), this->XmlNode()->next, sibling);
  }
  HRESULT get_childNodes(IXMLDOMNodeList** children) override {
    std::lock_guard inside(ProcessComCriticalSection());
    // The list is handed the children as they stand at this moment.
    if (!children) return E_POINTER;
    *children = NewDomNodeList(this->Tree(), xml_node::Children(this->XmlNode()));
    return S_OK;
  }
  HRESULT hasChildNodes(VARIANT_BOOL* has) override {
    std::lock_guard inside(ProcessComCriticalSection());
    if (!has) return E_POINTER;
    *has = this->XmlNode()->children ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  HRESULT appendChild(IXMLDOMNode* child, IXMLDOMNode** appended) override {
    std::lock_guard inside(ProcessComCriticalSection());
    XmlNodeAccess* access = NodeAccessOf(child);
    const XmlTreeRef tree = this->Tree();
    xmlNodePtr given = access ? access->XmlNode() : nullptr;
    // Refuses objects that give no libxml2 node, and documents and attributes, which cannot stand
    // in a child list.
    if (!given || given->type == XML_DOCUMENT_NODE || given->type == XML_ATTRIBUTE_NODE) return E_INVALIDARG;
    // Starts at this node, so appending a node to itself is refused too. If a holds b, then
    // b.appendChild(a) climbs from b to a and stops; linking it would make a cycle, and walks over
    // the tree such as CollectElements would never end.
    for (xmlNodePtr up = this->XmlNode(); up; up = up->parent) {
      if (up == given) return E_INVALIDARG;  // a node cannot hold its own ancestor
    }
    // From here on only the node that Adopt returns counts: it is the one linked and given back,
    // as it need not be the one passed in.
    xmlNodePtr placed = tree->Adopt(given);
    if (!placed) return E_OUTOFMEMORY;
    xml_node::LinkLast(this->XmlNode(), placed);
    // The caller may pass null here if it does not want the node back.
    return appended ? xml_node::Give(tree, placed, appended) : S_OK;
  }
  HRESULT removeChild(IXMLDOMNode* child, IXMLDOMNode** removed) override {
    std::lock_guard inside(ProcessComCriticalSection());
    XmlNodeAccess* access = NodeAccessOf(child);
    // Only a node whose parent is this very node is accepted; a grandchild gives E_INVALIDARG.
    if (!access || access->XmlNode()->parent != this->XmlNode()) return E_INVALIDARG;
    xmlNodePtr node = access->XmlNode();
    // Unlinking frees nothing, and the document no longer reaches the node afterwards. Recording
    // it as an orphan keeps it with the tree, so it can still be returned and appended again.
    xmlUnlinkNode(node);
    this->Tree()->AddOrphan(node);
    return removed ? xml_node::Give(this->Tree(), node, removed) : S_OK;
  }
  HRESULT cloneNode(VARIANT_BOOL deep, IXMLDOMNode** copy) override {
    std::lock_guard inside(ProcessComCriticalSection());
    if (!copy) return E_POINTER;
    xmlNodePtr node = this->XmlNode();
    if (node->type == XML_DOCUMENT_NODE) {
      // A document's copy is a new document, so it gets a tree of its own. The selection
      // namespaces live in the tree, not in the libxml2 document, and have to be carried over
      // separately.
      xmlDocPtr duplicate = xmlCopyDoc(reinterpret_cast<xmlDocPtr>(node), deep ? 1 : 0);
      if (!duplicate) return E_OUTOFMEMORY;
      auto tree = std::make_shared<XmlTree>(duplicate);
      tree->selection_namespaces = this->Tree()->selection_namespaces;
      *copy = NewDomDocument(tree);
      return S_OK;
    }
    // For xmlDocCopyNode, 1 copies everything below and 2 copies attributes and namespaces but no
    // children, so a shallow clone of an element keeps its attributes. The copy has no parent yet
    // and is therefore recorded as an orphan.
    xmlNodePtr duplicate = xmlDocCopyNode(node, node->doc, deep ? 1 : 2);
    if (!duplicate) return E_OUTOFMEMORY;
    this->Tree()->AddOrphan(duplicate);
    return xml_node::Give(this->Tree(), duplicate, copy);
  }
  HRESULT selectNodes(BSTR xpath, IXMLDOMNodeList** nodes) override {
    std::lock_guard inside(ProcessComCriticalSection());
    if (!nodes) return E_POINTER;
    *nodes = nullptr;
    std::vector<xmlNodePtr> found;
    // The out pointer is already null here, so a failed selection leaves no stale value. Finding
    // nothing is no failure: it gives an empty list and S_OK.
    if (!SelectXmlNodes(*this->Tree(), this->XmlNode(), BstrToUtf8(xpath), found)) return E_FAIL;
    *nodes = NewDomNodeList(this->Tree(), std::move(found));
    return S_OK;
  }
  HRESULT selectSingleNode(BSTR xpath, IXMLDOMNode** node) override {
    std::lock_guard inside(ProcessComCriticalSection());
    if (!node) return E_POINTER;
    *node = nullptr;
    std::vector<xmlNodePtr> found;
    if (!SelectXmlNodes(*this->Tree(), this->XmlNode(), BstrToUtf8(xpath), found)) return E_FAIL;
    // The whole selection is made and its first node kept; no match goes to Give as null.
    return xml_node::Give(this->Tree(), found.empty() ? nullptr : found.front(), node);
  }
  HRESULT transformNode(IXMLDOMNode* stylesheet, BSTR* output) override {
    std::lock_guard inside(ProcessComCriticalSection());
    // The lock is held for the whole transformation, so node calls on other threads wait until it
    // ends.
    return xml_node::TransformToText(this->XmlNode(), stylesheet, output);
  }
};
