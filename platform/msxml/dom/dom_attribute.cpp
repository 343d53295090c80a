// Attribute objects (IXMLDOMAttribute): a name and a value; no parent and
// no siblings, as attributes are no child nodes.
#include "platform/msxml/dom/node_kinds.h"
#include "platform/msxml/dom/node_members.h"

namespace {

class DomAttribute final : public NodeObject<IXMLDOMAttribute> {
 public:
  using NodeObject::NodeObject;

  HRESULT get_name(BSTR* name) override { return get_nodeName(name); }
  HRESULT get_value(VARIANT* value) override { return get_nodeValue(value); }
  HRESULT put_value(VARIANT value) override { return put_nodeValue(value); }

 protected:
  const IID& OwnIid() const override { return IID_IXMLDOMAttribute; }
};

}  // namespace

IXMLDOMNode* NewDomAttribute(const XmlTreeRef& tree, xmlNodePtr attribute) {
  return new DomAttribute(tree, attribute);
}
