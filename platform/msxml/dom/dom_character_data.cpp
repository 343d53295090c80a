// Text, CDATA section and comment objects: their data edited in UTF-16
// code units, as MSXML counts, and text split in two.
#include <algorithm>
#include <string>

#include "platform/msxml/dom/node_kinds.h"
#include "platform/msxml/dom/node_members.h"

namespace {

// The node's data as UTF-16.
std::u16string Units(xmlNodePtr node) {
  // The text comes as a BSTR that this function must free, so the units are copied out first.
  BSTR text = xml_node::Text(node);
  std::u16string units(text, SysStringLen(text));
  SysFreeString(text);
  return units;
}

void SetUnits(xmlNodePtr node, const std::u16string& units) {
  BSTR text = SysAllocStringLen(units.data(), static_cast<uint32_t>(units.size()));
  const std::string utf8 = BstrToUtf8(text);
  SysFreeString(text);
  // For text, CDATA and comment nodes libxml2 stores this content as given, so characters such as
  // & need no escaping here.
  xmlNodeSetContent(node, reinterpret_cast<const xmlChar*>(utf8.c_str()));
}

// A null BSTR counts as empty text. deleteData relies on this when it passes nullptr as the
// replacement.
std::u16string UnitsOf(BSTR text) { return std::u16string(text ? text : u"", SysStringLen(text)); }

HRESULT OutsideData() { return FailWith(E_INVALIDARG, "The offset lies outside the data"); }

// The units from `offset` on, at most `count` of them (a negative count
// is refused).
bool Range(const std::u16string& units, int32_t offset, int32_t count, size_t& length) {
  // An offset equal to the size is allowed and gives an empty range, so insertData can add at the
  // very end. For the 5 units of "hello", offset 3 with count 10 gives length 2, offset 5 gives 0,
  // and offset 6 is refused.
  if (offset < 0 || count < 0 || static_cast<size_t>(offset) > units.size()) return false;
  length = std::min(static_cast<size_t>(count), units.size() - static_cast<size_t>(offset));
  return true;
}

// One class serves three libxml2 node types. The type of node_ decides which interface the object
// names as its own and whether it can be split.
class DomCharacterData final : public NodeObject<IXMLDOMText> {
 public:
  using NodeObject::NodeObject;

  HRESULT QueryInterface(const IID& iid, void** object) override {
    // A CDATA section is text too.
    const bool text = iid == IID_IXMLDOMText && node_->type == XML_CDATA_SECTION_NODE;
    // Every kind here answers IXMLDOMCharacterData. A comment asked for IXMLDOMText is not matched
    // here and goes on to the base class.
    if ((iid == IID_IXMLDOMCharacterData || text) && object) {
      AddRef();
      *object = static_cast<IXMLDOMText*>(this);
      return S_OK;
    }
    return NodeObject::QueryInterface(iid, object);
  }

  HRESULT get_data(BSTR* data) override { return get_text(data); }
  HRESULT put_data(BSTR data) override { return put_text(data); }
  HRESULT get_length(int32_t* length) override {
    std::lock_guard inside(ProcessComCriticalSection());
    if (!length) return E_POINTER;
    *length = static_cast<int32_t>(Units(node_).size());
    return S_OK;
  }
  HRESULT substringData(int32_t offset, int32_t count, BSTR* data) override {
    std::lock_guard inside(ProcessComCriticalSection());
    if (!data) return E_POINTER;
    *data = nullptr;
    const std::u16string units = Units(node_);
    size_t length = 0;
    if (!Range(units, offset, count, length)) return OutsideData();
    *data = SysAllocStringLen(units.data() + offset, static_cast<uint32_t>(length));
    return S_OK;
  }
  HRESULT appendData(BSTR data) override {
    std::lock_guard inside(ProcessComCriticalSection());
    SetUnits(node_, Units(node_) + UnitsOf(data));
    return S_OK;
  }
  // An insertion replaces zero units: "X" at offset 2 of "abcd" gives "abXcd". The lock and the
  // range check are those of replaceData.
  HRESULT insertData(int32_t offset, BSTR data) override { return replaceData(offset, 0, data); }
  HRESULT deleteData(int32_t offset, int32_t count) override { return replaceData(offset, count, nullptr); }
  HRESULT replaceData(int32_t offset, int32_t count, BSTR data) override {
    std::lock_guard inside(ProcessComCriticalSection());
    std::u16string units = Units(node_);
    size_t length = 0;
    if (!Range(units, offset, count, length)) return OutsideData();
    units.replace(static_cast<size_t>(offset), length, UnitsOf(data));
    SetUnits(node_, units);
    return S_OK;
  }
  // Splitting "abcdef" at 2 leaves "ab" in this node and puts "cdef" in a new node of the same
  // type directly after it.
  HRESULT splitText(int32_t offset, IXMLDOMText** rest) override {
    std::lock_guard inside(ProcessComCriticalSection());
    if (rest) *rest = nullptr;
    if (node_->type == XML_COMMENT_NODE) return E_NOTIMPL;
    const std::u16string units = Units(node_);
    size_t length = 0;
    if (!Range(units, offset, 0, length)) return OutsideData();
    BSTR tail = SysAllocStringLen(units.data() + offset, static_cast<uint32_t>(units.size() - offset));
    const std::string utf8 = BstrToUtf8(tail);
    SysFreeString(tail);
    const auto* text = reinterpret_cast<const xmlChar*>(utf8.c_str());
    // The CDATA constructor takes a length in bytes, hence the size of the UTF-8 text and not the
    // count of UTF-16 units.
    xmlNodePtr made = node_->type == XML_CDATA_SECTION_NODE
                          ? xmlNewCDataBlock(node_->doc, text, static_cast<int>(utf8.size()))
                          : xmlNewDocText(node_->doc, text);
    if (!made) return E_OUTOFMEMORY;
    tree_->AddDetached(made);
    // This node is shortened only after the new one exists, so running out of memory above leaves
    // the data whole.
    SetUnits(node_, units.substr(0, static_cast<size_t>(offset)));
    // A node without a parent is split too, but its second part then stays detached.
    if (xmlNodePtr parent = node_->parent) tree_->InsertChild(parent, made, node_->next);
    return xml_node::GiveAs(tree_, made, OwnIid(), rest);
  }

 protected:
  const IID& OwnIid() const override {
    switch (node_->type) {
      case XML_CDATA_SECTION_NODE: return IID_IXMLDOMCDATASection;
      case XML_COMMENT_NODE: return IID_IXMLDOMComment;
      default: return IID_IXMLDOMText;
    }
  }
};

}  // namespace

IXMLDOMNode* NewDomCharacterData(const XmlTreeRef& tree, xmlNodePtr node) { return new DomCharacterData(tree, node); }
