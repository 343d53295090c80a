// Element objects (IXMLDOMElement): attributes by name and as nodes, the
// elements below, normalizing text.
#include "platform/msxml/dom/attribute_list.h"
#include "platform/msxml/dom/node_kinds.h"
#include "platform/msxml/dom/node_members.h"

namespace {

// Joins adjacent text nodes below `node` into the first of them and detaches
// the others and the empty ones; CDATA sections stay as they are.
void NormalizeBelow(XmlTree& tree, xmlNodePtr node) {
  xmlNodePtr child = node->children;
  while (child) {
    // Read before the child can be detached, so the walk does not depend on the links of a node
    // that has left the list.
    xmlNodePtr next = child->next;
    if (child->type == XML_ELEMENT_NODE) {
      NormalizeBelow(tree, child);
    } else if (child->type == XML_TEXT_NODE) {
      // A run of text nodes ends at anything else, a CDATA section included. With "a", "" and "b"
      // before a CDATA section, the first node becomes "ab", the other two are detached, and
      // `next` rests on the CDATA section, where the outer loop goes on.
      while (next && next->type == XML_TEXT_NODE) {
        xmlNodeAddContent(child, next->content);
        xmlNodePtr joined = next;
        next = next->next;
        tree.Detach(joined);
      }
      // Tested after the joining, not before: an empty first node followed by "b" now holds "b"
      // and stays, so a run vanishes only when it has no characters at all.
      if (!child->content || !*child->content) tree.Detach(child);
    }
    child = next;
  }
}

// An element's own members on top of the shared node members. Names are looked up with
// xml_attributes::Find, and the attribute found is handled as a node by the same xml_node
// functions that serve the other kinds. Attributes that are removed are detached and stay with the
// tree, so their objects can still be used.
class DomElement final : public NodeObject<IXMLDOMElement> {
 public:
  using NodeObject::NodeObject;


  HRESULT get_tagName(BSTR* name) override { return get_nodeName(name); }
  // An absent attribute gives VT_NULL with S_FALSE, while one that is present gives a VT_BSTR with
  // S_OK even if its value is empty; callers can tell the two apart.
  HRESULT getAttribute(BSTR name, VARIANT* value) override {
    std::lock_guard inside(ProcessComCriticalSection());
    if (!value) return E_POINTER;
    VariantInit(value);
    xmlAttrPtr attribute = xml_attributes::Find(node_, BstrToUtf8(name));
    if (!attribute) {
      value->vt = VT_NULL;
      return S_FALSE;
    }
    value->vt = VT_BSTR;
    // The cast works because libxml2 lays out the first fields of xmlAttr (type, name, children,
    // parent, siblings, document) as in xmlNode.
    value->bstrVal = xml_node::Text(reinterpret_cast<xmlNodePtr>(attribute));
    return S_OK;
  }
  // The value is turned into a string first, so a number 5 is stored as "5", and a value that
  // cannot be converted is turned down before the element is touched.
  HRESULT setAttribute(BSTR name, VARIANT value) override {
    std::lock_guard inside(ProcessComCriticalSection());
    VARIANT text;
    VariantInit(&text);
    if (FAILED(VariantChangeType(&text, &value, 0, VT_BSTR))) return DISP_E_TYPEMISMATCH;
    // Copied out here because VariantClear on the next line frees the BSTR.
    const std::string utf8 = BstrToUtf8(text.bstrVal);
    VariantClear(&text);
    const std::string attribute_name = BstrToUtf8(name);
    if (xmlAttrPtr existing = xml_attributes::Find(node_, attribute_name)) {
      // The old text nodes are detached, not freed: objects may hold them.
      xml_node::SetText(*tree_, reinterpret_cast<xmlNodePtr>(existing), utf8);
      return S_OK;
    }
    // xmlValidateQName answers 0 for a valid name: "a" and "p:a" pass, "1a" and "a b" do not. The
    // second argument, 0, allows no blanks around the name. Only new names need this test, as an
    // existing attribute has returned above.
    if (xmlValidateQName(reinterpret_cast<const xmlChar*>(attribute_name.c_str()), 0) != 0) {
      return FailWith(E_INVALIDARG, "'" + attribute_name + "' is no attribute name");
    }
    xmlNewProp(node_, reinterpret_cast<const xmlChar*>(attribute_name.c_str()),
               reinterpret_cast<const xmlChar*>(utf8.c_str()));
    return S_OK;
  }
  // Removing a name the element does not have is a success that changes nothing.
  HRESULT removeAttribute(BSTR name) override {
    std::lock_guard inside(ProcessComCriticalSection());
    if (xmlAttrPtr existing = xml_attributes::Find(node_, BstrToUtf8(name))) {
      tree_->Detach(reinterpret_cast<xmlNodePtr>(existing));
    }
    return S_OK;
  }
  HRESULT getAttributeNode(BSTR name, IXMLDOMAttribute** attribute) override {
    std::lock_guard inside(ProcessComCriticalSection());
    xmlAttrPtr found = xml_attributes::Find(node_, BstrToUtf8(name));
    // With nothing found, the null passes through the cast to GiveAs, which sets `attribute` to
    // null and returns S_FALSE.
    return xml_node::GiveAs(tree_, reinterpret_cast<xmlNodePtr>(found), IID_IXMLDOMAttribute, attribute);
  }
  HRESULT setAttributeNode(IXMLDOMAttribute* attribute, IXMLDOMAttribute** replaced) override {
    std::lock_guard inside(ProcessComCriticalSection());
    if (replaced) *replaced = nullptr;
    ComPtr<IXMLDOMNode> old;
    const HRESULT put = xml_attributes::Put(tree_, node_, attribute, nullptr, old.Receive());
    // The result of Put is returned as it is unless there is an old attribute to hand over and a
    // caller who wants it; `replaced` is then still the null set at the start.
    if (FAILED(put) || !old || !replaced) return put;
    return old->QueryInterface(IID_IXMLDOMAttribute, reinterpret_cast<void**>(replaced));
  }
  HRESULT removeAttributeNode(IXMLDOMAttribute* attribute, IXMLDOMAttribute** removed) override {
    std::lock_guard inside(ProcessComCriticalSection());
    if (removed) *removed = nullptr;
    XmlNodeAccess* access = NodeAccessOf(attribute);
    xmlNodePtr node = access ? access->XmlNode() : nullptr;
    // An attribute's parent is its element, so this turns away attributes of other elements as
    // well as nodes that are no attributes.
    if (!node || node->type != XML_ATTRIBUTE_NODE || node->parent != node_) {
      return FailWith(E_INVALIDARG, "The attribute is not one of this element's");
    }
    tree_->Detach(node);
    return removed ? xml_node::GiveAs(tree_, node, IID_IXMLDOMAttribute, removed) : S_OK;
  }
  HRESULT getElementsByTagName(BSTR name, IXMLDOMNodeList** nodes) override {
    std::lock_guard inside(ProcessComCriticalSection());
    if (!nodes) return E_POINTER;
    *nodes = NewDomNodeList(tree_, xml_node::ElementsByTagName(node_, BstrToUtf8(name)));
    return S_OK;
  }
  // Only child nodes are joined. Attributes hang on a separate list, which NormalizeBelow does not
  // walk, so their text nodes stay as they are.
  HRESULT normalize() override {
    std::lock_guard inside(ProcessComCriticalSection());
    NormalizeBelow(*tree_, node_);
    return S_OK;
  }

 protected:
  const IID& OwnIid() const override { return IID_IXMLDOMElement; }
};

}  // namespace

IXMLDOMNode* NewDomElement(const XmlTreeRef& tree, xmlNodePtr element) { return new DomElement(tree, element); }
