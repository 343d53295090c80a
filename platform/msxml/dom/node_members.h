// The members every node object has (documents, elements, attributes, text
// ... are nodes), over the libxml2 node of XmlNodeAccess. Methods run inside
// the process-wide COM critical section, whoever calls them.
#pragma once

#include <string>
#include <vector>

#include "platform/msxml/automation/dispatched_object.h"
#include "platform/msxml/dom/dom_objects.h"
#include "platform/msxml/tree/xml_node_access.h"
#include "platform/msxml/tree/xml_text.h"

// Node operations shared by the node classes, on libxml2 nodes.
namespace xml_node {
// node_reading.cpp
BSTR Name(xmlNodePtr node);
int32_t Type(xmlNodePtr node);
BSTR Text(xmlNodePtr node);
BSTR Markup(xmlNodePtr node);
// nodeValue: the text of the nodes that have one, else VT_NULL.
void Value(xmlNodePtr node, VARIANT* value);
// The node's neighbours as the DOM sees them: an attribute has none.
xmlNodePtr Parent(xmlNodePtr node);
xmlNodePtr PreviousSibling(xmlNodePtr node);
xmlNodePtr NextSibling(xmlNodePtr node);
// Whether the node keeps child nodes (an element, attribute, document or
// fragment); the children of other libxml2 nodes are no DOM children.
bool HoldsChildren(xmlNodePtr node);
std::vector<xmlNodePtr> Children(xmlNodePtr node);
std::vector<xmlNodePtr> ElementsByTagName(xmlNodePtr node, const std::string& name);
// "element", "text", ... for the reasons of refusals.
const char* KindName(xmlNodePtr node);
HRESULT TransformToText(xmlNodePtr node, IXMLDOMNode* stylesheet, BSTR* output);

// node_changes.cpp
void SetText(XmlTree& tree, xmlNodePtr node, const std::string& text);
HRESULT SetValue(XmlTree& tree, xmlNodePtr node, const VARIANT& value);
// Puts `child` (a document fragment: its children) under `parent` before
// `before` (null: last); `replaced` is a child about to go, which the
// document's one element may be. The node placed (a copy for a node of
// another document, the fragment for a fragment) goes to `placed`.
HRESULT Insert(const XmlTreeRef& tree, xmlNodePtr parent, IXMLDOMNode* child, xmlNodePtr before,
               xmlNodePtr replaced, IXMLDOMNode** placed);
// The child node `child` names, or null with the reason reported.
xmlNodePtr ChildOf(const XmlTree& tree, xmlNodePtr parent, IXMLDOMNode* child, const char* role);
HRESULT Remove(const XmlTreeRef& tree, xmlNodePtr parent, IXMLDOMNode* child, IXMLDOMNode** removed);
HRESULT Replace(const XmlTreeRef& tree, xmlNodePtr parent, IXMLDOMNode* child, IXMLDOMNode* old_child,
                IXMLDOMNode** replaced);
HRESULT Clone(const XmlTreeRef& tree, xmlNodePtr node, bool deep, IXMLDOMNode** copy);

// S_FALSE and null out for none, as MSXML answers an absent node.
HRESULT Give(const XmlTreeRef& tree, xmlNodePtr node, IXMLDOMNode** out);
// The same as the node's interface `iid` (`Interface`).
template <class Interface>
HRESULT GiveAs(const XmlTreeRef& tree, xmlNodePtr node, const IID& iid, Interface** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  ComPtr<IXMLDOMNode> given = ComPtr<IXMLDOMNode>::Attach(WrapXmlNode(tree, node));
  if (!given) return S_FALSE;
  return given->QueryInterface(iid, reinterpret_cast<void**>(out));
}
}  // namespace xml_node

template <class Interface>
class NodeMembers : public DispatchedObject<Interface>, public XmlNodeAccess {
 public:
  bool AddRefUnlessGoing() override { return this->AddRefIfLive(); }

  HRESULT get_nodeName(BSTR* name) override {
    std::lock_guard inside(ProcessComCriticalSection());
    if (!name) return E_POINTER;
    *name = xml_node::Name(this->XmlNode());
    return S_OK;
  }
  HRESULT get_nodeValue(VARIANT* value) override {
    std::lock_guard inside(ProcessComCriticalSection());
    if (!value) return E_POINTER;
    xml_node::Value(this->XmlNode(), value);
    return S_OK;
  }
  HRESULT put_nodeValue(VARIANT value) override {
    std::lock_guard inside(ProcessComCriticalSection());
    return xml_node::SetValue(*this->Tree(), this->XmlNode(), value);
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
    return xml_node::Give(this->Tree(), xml_node::Parent(this->XmlNode()), parent);
  }
  HRESULT get_firstChild(IXMLDOMNode** child) override {
    std::lock_guard inside(ProcessComCriticalSection());
    xmlNodePtr node = this->XmlNode();
    return xml_node::Give(this->Tree(), xml_node::HoldsChildren(node) ? node->children : nullptr, child);
  }
  HRESULT get_lastChild(IXMLDOMNode** child) override {
    std::lock_guard inside(ProcessComCriticalSection());
    xmlNodePtr node = this->XmlNode();
    return xml_node::Give(this->Tree(), xml_node::HoldsChildren(node) ? node->last : nullptr, child);
  }
  HRESULT get_previousSibling(IXMLDOMNode** sibling) override {
    std::lock_guard inside(ProcessComCriticalSection());
    return xml_node::Give(this->Tree(), xml_node::PreviousSibling(this->XmlNode()), sibling);
  }
  HRESULT get_nextSibling(IXMLDOMNode** sibling) override {
    std::lock_guard inside(ProcessComCriticalSection());
    return xml_node::Give(this->Tree(), xml_node::NextSibling(this->XmlNode()), sibling);
  }
  HRESULT get_childNodes(IXMLDOMNodeList** children) override {
    std::lock_guard inside(ProcessComCriticalSection());
    if (!children) return E_POINTER;
    *children = NewDomNodeList(this->Tree(), xml_node::Children(this->XmlNode()));
    return S_OK;
  }
  HRESULT get_attributes(IXMLDOMNamedNodeMap** attributes) override {
    std::lock_guard inside(ProcessComCriticalSection());
    if (!attributes) return E_POINTER;
    const bool element = this->XmlNode()->type == XML_ELEMENT_NODE;
    *attributes = element ? NewDomNamedNodeMap(this->Tree(), this->XmlNode()) : nullptr;
    return element ? S_OK : S_FALSE;
  }
  HRESULT get_ownerDocument(IXMLDOMDocument2** document) override {
    std::lock_guard inside(ProcessComCriticalSection());
    const XmlTreeRef tree = this->Tree();
    xmlNodePtr owner = reinterpret_cast<xmlNodePtr>(tree->doc());
    return xml_node::GiveAs(tree, this->XmlNode() == owner ? nullptr : owner, IID_IXMLDOMDocument2, document);
  }
  HRESULT hasChildNodes(VARIANT_BOOL* has) override {
    std::lock_guard inside(ProcessComCriticalSection());
    if (!has) return E_POINTER;
    xmlNodePtr node = this->XmlNode();
    *has = xml_node::HoldsChildren(node) && node->children ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  HRESULT insertBefore(IXMLDOMNode* child, VARIANT before, IXMLDOMNode** inserted) override {
    std::lock_guard inside(ProcessComCriticalSection());
    xmlNodePtr place = nullptr;
    const bool none = before.vt == VT_EMPTY || before.vt == VT_NULL || before.vt == VT_ERROR ||
                      ((before.vt == VT_DISPATCH || before.vt == VT_UNKNOWN) && !before.punkVal);
    if (!none) {
      ComPtr<IXMLDOMNode> reference;
      if ((before.vt != VT_DISPATCH && before.vt != VT_UNKNOWN) ||
          FAILED(before.punkVal->QueryInterface(IID_IXMLDOMNode, reinterpret_cast<void**>(reference.Receive())))) {
        return FailWith(E_INVALIDARG, "insertBefore: the place is given by a child node, or by null for the end");
      }
      place = xml_node::ChildOf(*this->Tree(), this->XmlNode(), reference.get(), "reference node");
      if (!place) return E_INVALIDARG;
    }
    return xml_node::Insert(this->Tree(), this->XmlNode(), child, place, nullptr, inserted);
  }
  HRESULT replaceChild(IXMLDOMNode* child, IXMLDOMNode* old_child, IXMLDOMNode** replaced) override {
    std::lock_guard inside(ProcessComCriticalSection());
    return xml_node::Replace(this->Tree(), this->XmlNode(), child, old_child, replaced);
  }
  HRESULT appendChild(IXMLDOMNode* child, IXMLDOMNode** appended) override {
    std::lock_guard inside(ProcessComCriticalSection());
    return xml_node::Insert(this->Tree(), this->XmlNode(), child, nullptr, nullptr, appended);
  }
  HRESULT removeChild(IXMLDOMNode* child, IXMLDOMNode** removed) override {
    std::lock_guard inside(ProcessComCriticalSection());
    return xml_node::Remove(this->Tree(), this->XmlNode(), child, removed);
  }
  HRESULT cloneNode(VARIANT_BOOL deep, IXMLDOMNode** copy) override {
    std::lock_guard inside(ProcessComCriticalSection());
    return xml_node::Clone(this->Tree(), this->XmlNode(), deep != VARIANT_FALSE, copy);
  }
  HRESULT selectNodes(BSTR xpath, IXMLDOMNodeList** nodes) override {
    std::lock_guard inside(ProcessComCriticalSection());
    if (!nodes) return E_POINTER;
    *nodes = nullptr;
    std::vector<xmlNodePtr> found;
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
    return xml_node::Give(this->Tree(), found.empty() ? nullptr : found.front(), node);
  }
  HRESULT transformNode(IXMLDOMNode* stylesheet, BSTR* output) override {
    std::lock_guard inside(ProcessComCriticalSection());
    return xml_node::TransformToText(this->XmlNode(), stylesheet, output);
  }
};

// A node object other than the document: one per node while anyone holds
// it (the tree records it), keeping the node's tree alive.
template <class Interface>
class NodeObject : public NodeMembers<Interface> {
 public:
  NodeObject(XmlTreeRef tree, xmlNodePtr node) : tree_(std::move(tree)), node_(node) {
    tree_->RecordObject(node_, this);
  }
  ~NodeObject() override {
    std::lock_guard inside(ProcessComCriticalSection());
    tree_->ForgetObject(node_, this);
    tree_.reset();
  }

  xmlNodePtr XmlNode() const override { return node_; }
  XmlTreeRef Tree() const override { return tree_; }

  // Answers IXMLDOMNode too.
  HRESULT QueryInterface(const IID& iid, void** object) override {
    if (iid == IID_IXMLDOMNode && object) {
      this->AddRef();
      *object = static_cast<IXMLDOMNode*>(this);
      return S_OK;
    }
    return NodeMembers<Interface>::QueryInterface(iid, object);
  }

 protected:
  void* DispatchSelf() override { return static_cast<IXMLDOMNode*>(this); }

  XmlTreeRef tree_;
  xmlNodePtr node_;
};
