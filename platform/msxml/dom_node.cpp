// Node objects: IXMLDOMElement for elements, IXMLDOMNode for other nodes.
#include <cstring>

#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

#include "platform/msxml/node_members.h"

namespace {

// Holds a counted reference to the tree beside a bare node pointer, so the node's memory lasts as
// long as the wrapper. One class serves every kind but documents; IsElement decides which
// interface and dispatch table it presents.
class DomNode final : public NodeMembers<IXMLDOMElement> {
 public:
  DomNode(XmlTreeRef tree, xmlNodePtr node) : tree_(std::move(tree)), node_(node) {}
  ~DomNode() override {
    // Dropping the reference may destroy the whole tree, which has to happen under the lock. The
    // explicit reset is needed because members are destroyed only after this body, when the guard
    // has already gone.
    std::lock_guard inside(ProcessComCriticalSection());
    tree_.reset();
  }

  xmlNodePtr XmlNode() const override { return node_; }
  XmlTreeRef Tree() const override { return tree_; }

  HRESULT QueryInterface(const IID& iid, void** object) override {
    if (iid == IID_IXMLDOMNode && object) {
      AddRef();
      *object = static_cast<IXMLDOMNode*>(this);
      return S_OK;
    }
    // The class derives from IXMLDOMElement whatever it wraps, so the element IID is named only
    // for real elements.
    return AnswerInterface(static_cast<IXMLDOMElement*>(this), iid, IsElement() ? IID_IXMLDOMElement : IID_IDispatch,
                           object);
  }

  HRESULT get_tagName(BSTR* name) override { return get_nodeName(name); }
  HRESULT getAttribute(BSTR name, VARIANT* value) override {
    std::lock_guard inside(ProcessComCriticalSection());
    if (!value) return E_POINTER;
    VariantInit(value);
    // A missing attribute gives null and so VT_NULL with S_FALSE, while an empty one gives an
    // empty string with S_OK.
    xmlChar* text = xmlGetProp(node_, Name(name));
    if (!text) {
      value->vt = VT_NULL;
      return S_FALSE;
    }
    value->vt = VT_BSTR;
    value->bstrVal = TakeXmlString(text);
    return S_OK;
  }
  HRESULT setAttribute(BSTR name, VARIANT value) override {
    std::lock_guard inside(ProcessComCriticalSection());
    if (!IsElement()) return E_FAIL;
    VARIANT text;
    VariantInit(&text);
    // Converts into a separate VARIANT, leaving the caller's value untouched. The text is copied
    // to UTF-8 before the clear frees it.
    if (FAILED(VariantChangeType(&text, &value, 0, VT_BSTR))) return DISP_E_TYPEMISMATCH;
    const std::string utf8 = BstrToUtf8(text.bstrVal);
    VariantClear(&text);
    const auto* attribute_name = Name(name);
    // xmlHasProp can also answer with a default declared in the DTD, which is not an attribute of
    // this element. The type test sends that case to xmlNewProp, which creates a real one.
    if (xmlAttrPtr existing = xmlHasProp(node_, attribute_name); existing && existing->type == XML_ATTRIBUTE_NODE) {
      // Old text nodes become orphans rather than freed: objects may hold them.
      auto* attribute = reinterpret_cast<xmlNodePtr>(existing);
      tree_->DetachChildren(attribute);
      xml_node::LinkLast(attribute, xmlNewDocText(node_->doc, reinterpret_cast<const xmlChar*>(utf8.c_str())));
    } else {
      xmlNewProp(node_, attribute_name, reinterpret_cast<const xmlChar*>(utf8.c_str()));
    }
    return S_OK;
  }
  HRESULT removeAttribute(BSTR name) override {
    std::lock_guard inside(ProcessComCriticalSection());
    if (xmlAttrPtr existing = xmlHasProp(node_, Name(name)); existing && existing->type == XML_ATTRIBUTE_NODE) {
      // Unlinking leaves the attribute allocated, and the tree then takes it over as an orphan, so
      // wrappers that still point to it stay valid. Removing an absent attribute also gives S_OK.
      xmlUnlinkNode(reinterpret_cast<xmlNodePtr>(existing));
      tree_->AddOrphan(reinterpret_cast<xmlNodePtr>(existing));
    }
    return S_OK;
  }
  HRESULT getElementsByTagName(BSTR name, IXMLDOMNodeList** nodes) override {
    std::lock_guard inside(ProcessComCriticalSection());
    if (!nodes) return E_POINTER;
    *nodes = NewDomNodeList(tree_, xml_node::ElementsByTagName(node_, BstrToUtf8(name)));
    return S_OK;
  }

 protected:
  DispatchTable& Table() override { return *MsxmlDispatchTable(IsElement() ? IID_IXMLDOMElement : IID_IXMLDOMNode); }
  // A void pointer forgets its type, so the cast fixes which base it addresses: IXMLDOMNode for
  // both tables.
  void* DispatchSelf() override { return static_cast<IXMLDOMNode*>(this); }

 private:
  bool IsElement() const { return node_->type == XML_ELEMENT_NODE; }
  // The result points into name_ and holds only until the next call, so setAttribute calls this
  // once and reuses the pointer. Callers hold the critical section, which keeps threads from
  // overwriting the shared buffer.
  const xmlChar* Name(BSTR name) {
    name_ = BstrToUtf8(name);
    return reinterpret_cast<const xmlChar*>(name_.c_str());
  }

  XmlTreeRef tree_;
  xmlNodePtr node_;
  std::string name_;
};

// "xmlns:p='uri' xmlns:q=\"uri\"" as prefix and URI pairs.
void RegisterNamespaces(xmlXPathContextPtr context, const std::string& declarations) {
  size_t at = 0;
  while ((at = declarations.find("xmlns:", at)) != std::string::npos) {
    const size_t equals = declarations.find('=', at);
    if (equals == std::string::npos || equals + 1 >= declarations.size()) return;
    // Each declaration brings its own quote character, so a URI in double quotes may contain
    // single ones, and the reverse.
    const char quote = declarations[equals + 1];
    const size_t end = declarations.find(quote, equals + 2);
    if (end == std::string::npos) return;
    const std::string prefix = declarations.substr(at + 6, equals - at - 6);
    const std::string uri = declarations.substr(equals + 2, end - equals - 2);
    xmlXPathRegisterNs(context, reinterpret_cast<const xmlChar*>(prefix.c_str()),
                       reinterpret_cast<const xmlChar*>(uri.c_str()));
    // Continues behind the closing quote, so text inside a URI is not taken for another
    // declaration. With xmlns:p='a' xmlns:q="b" the second search starts at 11 and finds q's
    // declaration at 12.
    at = end + 1;
  }
}

}  // namespace

// Gives null for a null object or one without XmlNodeAccess, which TransformToText reports as
// E_INVALIDARG. No reference is added, so the result is usable only while the object lives.
XmlNodeAccess* NodeAccessOf(IUnknown* object) { return object ? dynamic_cast<XmlNodeAccess*>(object) : nullptr; }

// Each call makes a new object, so two wrappers of one node differ as pointers; compare their
// XmlNode() instead. Documents get their own class, and namespace declarations are refused because
// they are not full nodes.
IXMLDOMNode* WrapXmlNode(const XmlTreeRef& tree, xmlNodePtr node) {
  if (!node || node->type == XML_NAMESPACE_DECL) return nullptr;
  if (node->type == XML_DOCUMENT_NODE) return NewDomDocument(tree);
  return static_cast<IXMLDOMNode*>(new DomNode(tree, node));
}

bool SelectXmlNodes(const XmlTree& tree, xmlNodePtr node, const std::string& xpath, std::vector<xmlNodePtr>& nodes) {
  xmlXPathContextPtr context = xmlXPathNewContext(tree.doc());
  if (!context) return false;
  // Relative expressions start from this node, while absolute ones start from the root of its
  // document.
  context->node = node;
  RegisterNamespaces(context, tree.selection_namespaces);
  xmlXPathObjectPtr result = xmlXPathEvalExpression(reinterpret_cast<const xmlChar*>(xpath.c_str()), context);
  const bool selected = result && result->type == XPATH_NODESET;
  // libxml2 may leave nodesetval null for an empty set, which still counts as a successful
  // selection.
  if (selected && result->nodesetval) {
    for (int i = 0; i < result->nodesetval->nodeNr; ++i) {
      if (result->nodesetval->nodeTab[i]->type != XML_NAMESPACE_DECL) nodes.push_back(result->nodesetval->nodeTab[i]);
    }
  }
  xmlXPathFreeObject(result);
  xmlXPathFreeContext(context);
  return selected;
}
