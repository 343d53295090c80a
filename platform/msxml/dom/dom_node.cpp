// The node object of a libxml2 node, one per node: elements, attributes,
// character data and processing instructions have their own kinds;
// fragments and document types answer the node members only.
#include "platform/msxml/dom/node_kinds.h"
#include "platform/msxml/dom/node_members.h"

namespace {

// Finds or makes the COM object that stands for a libxml2 node. WrapXmlNode asks the tree for a
// living object first and otherwise picks a class by node type; the NodeObject constructor records
// the new object with the tree, so the next request finds it. The two classes here serve
// processing instructions, whose target and data are the common node name and text, and the kinds
// without members of their own.
class DomProcessingInstruction final : public NodeObject<IXMLDOMProcessingInstruction> {
 public:
  using NodeObject::NodeObject;

  HRESULT get_target(BSTR* target) override { return get_nodeName(target); }
  HRESULT get_data(BSTR* data) override { return get_text(data); }
  HRESULT put_data(BSTR data) override { return put_text(data); }

 protected:
  const IID& OwnIid() const override { return IID_IXMLDOMProcessingInstruction; }
};

class DomPlainNode final : public NodeObject<IXMLDOMNode> {
 public:
  using NodeObject::NodeObject;

 protected:
  const IID& OwnIid() const override {
    // One class serves fragments and the remaining kinds, so its interface depends on the node and
    // is chosen at each call.
    return node_->type == XML_DOCUMENT_FRAG_NODE ? IID_IXMLDOMDocumentFragment : IID_IXMLDOMNode;
  }
};

}  // namespace

IXMLDOMNode* NewDomProcessingInstruction(const XmlTreeRef& tree, xmlNodePtr instruction) {
  return new DomProcessingInstruction(tree, instruction);
}
IXMLDOMNode* NewDomPlainNode(const XmlTreeRef& tree, xmlNodePtr node) { return new DomPlainNode(tree, node); }

IXMLDOMNode* WrapXmlNode(const XmlTreeRef& tree, xmlNodePtr node) {
  // XPath results can contain namespace declarations, which are xmlNs structures behind an
  // xmlNodePtr and lack the fields of a node; they get no object.
  if (!node || node->type == XML_NAMESPACE_DECL) return nullptr;
  // Held over both lookup and creation, so that two threads cannot each find nothing and make two
  // objects for one node.
  std::lock_guard inside(ProcessComCriticalSection());
  // An object whose last reference is gone may still be recorded until its destructor runs. It
  // refuses the new reference, and a fresh object is made instead.
  if (XmlNodeAccess* known = tree->ObjectOf(node); known && known->AddRefUnlessGoing()) {
    // A cross-cast between two bases of the same object, which needs dynamic_cast.
    return dynamic_cast<IXMLDOMNode*>(known);
  }
  switch (node->type) {
    case XML_DOCUMENT_NODE: return NewDomDocument(tree);
    case XML_ELEMENT_NODE: return NewDomElement(tree, node);
    case XML_ATTRIBUTE_NODE: return NewDomAttribute(tree, node);
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
    case XML_COMMENT_NODE: return NewDomCharacterData(tree, node);
    case XML_PI_NODE: return NewDomProcessingInstruction(tree, node);
    default: return NewDomPlainNode(tree, node);
  }
}
