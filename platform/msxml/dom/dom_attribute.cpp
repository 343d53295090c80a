// Attribute objects (IXMLDOMAttribute): a name and a value; no parent and
// no siblings, as attributes are no child nodes.
#include "platform/msxml/dom/node_kinds.h"
#include "platform/msxml/dom/node_members.h"

namespace {

class DomAttribute final : public NodeObject<IXMLDOMAttribute> {
 public:
  using NodeObject::NodeObject;

  HRESULT QueryInterface(const IID& iid, void** object) override {
    return AnswerNode(iid, IID_IXMLDOMAttribute, object);
  }
  HRESULT get_name(BSTR* name) override { return get_nodeName(name); }
  HRESULT get_value(VARIANT* value) override { return get_nodeValue(value); }
  HRESULT put_value(VARIANT value) override { return put_nodeValue(value); }

 protected:
  DispatchTable& Table() override { return *MsxmlDispatchTable(IID_IXMLDOMAttribute); }
};

}  // namespace

IXMLDOMNode* NewDomAttribute(const XmlTreeRef& tree, xmlNodePtr attribute) {
  return new DomAttribute(tree, attribute);
}
