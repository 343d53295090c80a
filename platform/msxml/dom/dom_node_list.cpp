// Node lists: a fixed selection of nodes with MSXML's walk (nextNode/reset).
#include "platform/msxml/dom/node_members.h"

namespace {

// Serves a selection of nodes by index or as a walk. The selection is made before the list exists
// and does not change afterwards, whatever is inserted or removed in the document. It holds bare
// node pointers, kept valid by the reference to their tree; a node object is looked up or made
// only when xml_node::Give is asked for one.
class DomNodeList final : public DispatchedObject<IXMLDOMNodeList> {
 public:
  DomNodeList(XmlTreeRef tree, std::vector<xmlNodePtr> nodes) : tree_(std::move(tree)), nodes_(std::move(nodes)) {}
  // Releasing the tree may destroy it, so this is done while the critical section is held.
  ~DomNodeList() override {
    std::lock_guard inside(ProcessComCriticalSection());
    tree_.reset();
  }

  // Needs no lock, as the vector keeps its size from construction on.
  HRESULT get_length(int32_t* length) override {
    if (!length) return E_POINTER;
    *length = static_cast<int32_t>(nodes_.size());
    return S_OK;
  }
  HRESULT get_item(int32_t index, IXMLDOMNode** node) override {
    std::lock_guard inside(ProcessComCriticalSection());
    // With three nodes, 0 to 2 are in the list; 3 and -1 give null, which Give answers with
    // S_FALSE.
    const bool inside_list = index >= 0 && static_cast<size_t>(index) < nodes_.size();
    return xml_node::Give(tree_, inside_list ? nodes_[index] : nullptr, node);
  }
  HRESULT nextNode(IXMLDOMNode** node) override {
    std::lock_guard inside(ProcessComCriticalSection());
    // The position stops at the size of the list, so further calls at the end give null again
    // until reset.
    return xml_node::Give(tree_, next_ < nodes_.size() ? nodes_[next_++] : nullptr, node);
  }
  HRESULT reset() override {
    std::lock_guard inside(ProcessComCriticalSection());
    next_ = 0;
    return S_OK;
  }

 protected:
  const IID& OwnIid() const override { return IID_IXMLDOMNodeList; }

 private:
  XmlTreeRef tree_;
  std::vector<xmlNodePtr> nodes_;
  size_t next_ = 0;
};

}  // namespace

IXMLDOMNodeList* NewDomNodeList(const XmlTreeRef& tree, std::vector<xmlNodePtr> nodes) {
  return new DomNodeList(tree, std::move(nodes));
}
