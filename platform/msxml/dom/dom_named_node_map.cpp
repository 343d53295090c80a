// Attribute maps (IXMLDOMNamedNodeMap): an element's attributes, read from
// the element at every call, with MSXML's walk (nextNode/reset).
#include "platform/msxml/dom/attribute_list.h"
#include "platform/msxml/dom/node_members.h"

namespace {

// Presents an element's attributes by name and by position without keeping a copy of them. Calls
// by name go through xml_attributes, calls by position through At, which walks libxml2's linked
// list from its start. Either way the resulting node, or null, goes to xml_node::Give, which makes
// the answer. The one thing the map remembers between calls is the position of its walk, so a
// change to the attributes shows at once and may shift what a position means.
class DomNamedNodeMap final : public DispatchedObject<IXMLDOMNamedNodeMap> {
 public:
  DomNamedNodeMap(XmlTreeRef tree, xmlNodePtr element) : tree_(std::move(tree)), element_(element) {}
  // The tree is let go here because members are destroyed after the body, when the guard has
  // already left the critical section.
  ~DomNamedNodeMap() override {
    std::lock_guard inside(ProcessComCriticalSection());
    tree_.reset();
  }

  HRESULT getNamedItem(BSTR name, IXMLDOMNode** item) override {
    std::lock_guard inside(ProcessComCriticalSection());
    return xml_node::Give(tree_, AsNode(xml_attributes::Find(element_, BstrToUtf8(name))), item);
  }
  HRESULT setNamedItem(IXMLDOMNode* item, IXMLDOMNode** added) override {
    std::lock_guard inside(ProcessComCriticalSection());
    // Put has one out parameter for the attribute placed and one for the attribute it replaced.
    // The map asks for the first, where setAttributeNode of an element asks for the second.
    return xml_attributes::Put(tree_, element_, item, added, nullptr);
  }
  HRESULT removeNamedItem(BSTR name, IXMLDOMNode** removed) override {
    std::lock_guard inside(ProcessComCriticalSection());
    xmlNodePtr found = AsNode(xml_attributes::Find(element_, BstrToUtf8(name)));
    // Detaching keeps the node with the tree, so it can still be wrapped and handed out on the
    // next line. For an unknown name, Give gets null and answers S_FALSE.
    if (found) tree_->Detach(found);
    return xml_node::Give(tree_, found, removed);
  }
  HRESULT get_item(int32_t index, IXMLDOMNode** item) override {
    std::lock_guard inside(ProcessComCriticalSection());
    return xml_node::Give(tree_, At(index), item);
  }
  HRESULT get_length(int32_t* length) override {
    std::lock_guard inside(ProcessComCriticalSection());
    if (!length) return E_POINTER;
    *length = 0;
    // Counted anew at each call. Namespace declarations are not in this list: libxml2 keeps them
    // in the element's nsDef.
    for (xmlAttrPtr attribute = element_->properties; attribute; attribute = attribute->next) ++*length;
    return S_OK;
  }
  HRESULT nextNode(IXMLDOMNode** item) override {
    std::lock_guard inside(ProcessComCriticalSection());
    // The position moves on even when there is nothing left to give; only reset brings it back to
    // the first attribute.
    return xml_node::Give(tree_, At(next_++), item);
  }
  HRESULT reset() override {
    std::lock_guard inside(ProcessComCriticalSection());
    next_ = 0;
    return S_OK;
  }

 protected:
  const IID& OwnIid() const override { return IID_IXMLDOMNamedNodeMap; }

 private:
  static xmlNodePtr AsNode(xmlAttrPtr attribute) { return reinterpret_cast<xmlNodePtr>(attribute); }
  // The attribute at `index`, or null past the end.
  xmlNodePtr At(int32_t index) const {
    // A negative index starts from null and so ends like one past the end. For index 2 the loop
    // takes two steps, or stops early when the list runs out.
    xmlAttrPtr attribute = index < 0 ? nullptr : element_->properties;
    for (int32_t i = 0; attribute && i < index; ++i) attribute = attribute->next;
    return AsNode(attribute);
  }

  XmlTreeRef tree_;
  // Not owned: the pointer is good as long as `tree_` holds the tree.
  xmlNodePtr element_;
  int32_t next_ = 0;
};

}  // namespace

IXMLDOMNamedNodeMap* NewDomNamedNodeMap(const XmlTreeRef& tree, xmlNodePtr element) {
  return new DomNamedNodeMap(tree, element);
}
