// Document objects (IXMLDOMDocument2): loading with MSXML's flags and
// properties, the document element, node creation, saving.
#include <strings.h>

#include <map>

#include "platform/com/safe_array.h"
#include "platform/com/stream.h"
#include "platform/msxml/dom/document_save.h"
#include "platform/msxml/dom/document_url.h"
#include "platform/msxml/dom/dom_parse_error.h"
#include "platform/msxml/dom/node_members.h"

namespace {

// Reads any VARIANT as a yes or no. A value that cannot be converted to VT_BOOL counts as false.
bool Flag(const VARIANT& value) {
  VARIANT flag;
  VariantInit(&flag);
  const bool set = SUCCEEDED(VariantChangeType(&flag, &value, 0, VT_BOOL)) && flag.boolVal != VARIANT_FALSE;
  VariantClear(&flag);
  return set;
}

// The bytes of a byte array (VT_ARRAY|VT_UI1, by value or by reference).
bool ArrayBytes(const VARIANT& source, std::string& bytes) {
  SAFEARRAY* array = source.vt == (VT_ARRAY | VT_UI1)             ? source.parray
                     : source.vt == (VT_BYREF | VT_ARRAY | VT_UI1) ? *source.pparray
                                                                   : nullptr;
  // Only arrays of one dimension are taken, as the bytes are copied as a single run below.
  if (!array || SafeArrayGetDim(array) != 1) return false;
  int32_t lower = 0;
  int32_t upper = -1;
  SafeArrayGetLBound(array, 1, &lower);
  SafeArrayGetUBound(array, 1, &upper);
  void* data = nullptr;
  if (FAILED(SafeArrayAccessData(array, &data))) return false;
  // Both bounds are inclusive: 0 and 9 give 10 bytes, and an empty array with 0 and -1 gives none.
  bytes.assign(static_cast<const char*>(data), static_cast<size_t>(upper - lower + 1));
  SafeArrayUnaccessData(array);
  return true;
}

bool StreamBytes(IUnknown* object, std::string& bytes) {
  ComPtr<ISequentialStream> stream;
  if (!object || FAILED(object->QueryInterface(IID_ISequentialStream, reinterpret_cast<void**>(stream.Receive())))) {
    return false;
  }
  char chunk[65536];
  // A short read may answer S_FALSE, which still counts as success, so it is a count of zero that
  // marks the end of the stream.
  uint32_t read = 0;
  while (SUCCEEDED(stream->Read(chunk, sizeof chunk, &read)) && read > 0) bytes.append(chunk, read);
  return true;
}

// A document object holds a reference to one tree at a time and is recorded there as the object of
// its document node. Loading swaps the tree and keeps this object, so settings that must outlast a
// load are held in fields here or carried over by Parse.
class DomDocument final : public NodeMembers<IXMLDOMDocument2> {
 public:
  explicit DomDocument(XmlTreeRef tree) : tree_(std::move(tree)) {
    std::lock_guard inside(ProcessComCriticalSection());
    tree_->RecordObject(XmlNode(), this);
  }
  // The record is removed while tree_ can still be reached. The reference is then dropped inside
  // the lock, because members are otherwise destroyed after the body ends, when the lock is
  // already released.
  ~DomDocument() override {
    std::lock_guard inside(ProcessComCriticalSection());
    tree_->ForgetObject(XmlNode(), this);
    tree_.reset();
  }

  xmlNodePtr XmlNode() const override { return reinterpret_cast<xmlNodePtr>(tree_->doc()); }
  XmlTreeRef Tree() const override { return tree_; }

  HRESULT QueryInterface(const IID& iid, void** object) override {
    if ((iid == IID_IXMLDOMNode || iid == IID_IXMLDOMDocument) && object) {
      AddRef();
      *object = static_cast<IXMLDOMDocument2*>(this);
      return S_OK;
    }
    return NodeMembers::QueryInterface(iid, object);
  }

  HRESULT get_documentElement(IXMLDOMElement** element) override {
    std::lock_guard inside(ProcessComCriticalSection());
    if (!element) return E_POINTER;
    *element = nullptr;
    ComPtr<IXMLDOMNode> root = ComPtr<IXMLDOMNode>::Attach(WrapXmlNode(tree_, xmlDocGetRootElement(tree_->doc())));
    // With no root object the caller gets S_FALSE and a null pointer, which is not a failure code.
    if (!root) return S_FALSE;
    // QueryInterface takes a reference for the caller, and the one held by root is released on
    // return.
    return root->QueryInterface(IID_IXMLDOMElement, reinterpret_cast<void**>(element));
  }
  HRESULT putref_documentElement(IXMLDOMElement* element) override {
    std::lock_guard inside(ProcessComCriticalSection());
    XmlNodeAccess* access = NodeAccessOf(element);
    if (!access || access->XmlNode()->type != XML_ELEMENT_NODE) return E_INVALIDARG;
    xmlNodePtr root = xmlDocGetRootElement(tree_->doc());
    // Assigning the present root again changes nothing. Without this check the element would be
    // inserted and then detached as the old root.
    if (root == access->XmlNode()) return S_OK;
    const HRESULT placed = xml_node::Insert(tree_, XmlNode(), element, root, root, nullptr);
    // The old root goes only after the new one is in place, so a refused insertion does not detach
    // it.
    if (SUCCEEDED(placed) && root) tree_->Detach(root);
    return placed;
  }
  HRESULT createElement(BSTR name, IXMLDOMElement** element) override {
    std::lock_guard inside(ProcessComCriticalSection());
    const std::string utf8 = BstrToUtf8(name);
    // Names are checked before libxml2 sees them: "p:item" passes, while "1a", "a:b:c" and an
    // empty name are refused.
    if (!IsQName(utf8)) return FailWith(E_INVALIDARG, "'" + utf8 + "' is no element name");
    return Created(xmlNewDocNode(tree_->doc(), nullptr, Xml(utf8), nullptr), IID_IXMLDOMElement, element);
  }
  HRESULT createAttribute(BSTR name, IXMLDOMAttribute** attribute) override {
    std::lock_guard inside(ProcessComCriticalSection());
    const std::string utf8 = BstrToUtf8(name);
    if (!IsQName(utf8)) return FailWith(E_INVALIDARG, "'" + utf8 + "' is no attribute name");
    // The new attribute has no parent, which is what lets xml_attributes::Put place it on an
    // element later. The cast below works because libxml2's attribute and node structures begin
    // with the same fields.
    xmlAttrPtr made = xmlNewDocProp(tree_->doc(), Xml(utf8), nullptr);
    return Created(reinterpret_cast<xmlNodePtr>(made), IID_IXMLDOMAttribute, attribute);
  }
  HRESULT createTextNode(BSTR text, IXMLDOMText** node) override {
    std::lock_guard inside(ProcessComCriticalSection());
    // The temporary UTF-8 string lives until the end of this statement, which is enough because
    // libxml2 copies the text.
    return Created(xmlNewDocText(tree_->doc(), Xml(BstrToUtf8(text))), IID_IXMLDOMText, node);
  }
  HRESULT createCDATASection(BSTR text, IXMLDOMText** node) override {
    std::lock_guard inside(ProcessComCriticalSection());
    const std::string utf8 = BstrToUtf8(text);
    xmlNodePtr made = xmlNewCDataBlock(tree_->doc(), Xml(utf8), static_cast<int>(utf8.size()));
    return Created(made, IID_IXMLDOMCDATASection, node);
  }
  HRESULT createComment(BSTR text, IXMLDOMCharacterData** node) override {
    std::lock_guard inside(ProcessComCriticalSection());
    // The interface asked for is IXMLDOMCharacterData, which DomCharacterData answers for comments
    // as well as for text.
    return Created(xmlNewDocComment(tree_->doc(), Xml(BstrToUtf8(text))), IID_IXMLDOMCharacterData, node);
  }
  HRESULT createProcessingInstruction(BSTR target, BSTR data, IXMLDOMProcessingInstruction** node) override {
    std::lock_guard inside(ProcessComCriticalSection());
    const std::string name = BstrToUtf8(target);
    // The target "xml" passes this check, so a script can create a declaration this way. Saving
    // then recognises that node when it comes first in the document and takes the encoding from
    // it.
    if (xmlValidateName(Xml(name), 0) != 0) return FailWith(E_INVALIDARG, "'" + name + "' is no target name");
    xmlNodePtr made = xmlNewDocPI(tree_->doc(), Xml(name), Xml(BstrToUtf8(data)));
    return Created(made, IID_IXMLDOMProcessingInstruction, node);
  }
  HRESULT createDocumentFragment(IXMLDOMNode** fragment) override {
    std::lock_guard inside(ProcessComCriticalSection());
    return Created(xmlNewDocFragment(tree_->doc()), IID_IXMLDOMNode, fragment);
  }
  HRESULT getElementsByTagName(BSTR name, IXMLDOMNodeList** nodes) override {
    std::lock_guard inside(ProcessComCriticalSection());
    if (!nodes) return E_POINTER;
    *nodes = NewDomNodeList(tree_, xml_node::ElementsByTagName(XmlNode(), BstrToUtf8(name)));
    return S_OK;
  }
  HRESULT get_async(VARIANT_BOOL* async) override { return GetFlag(async_, async); }
  // The value is only stored and read back. Parse finishes before load returns, whatever is set
  // here.
  HRESULT put_async(VARIANT_BOOL async) override { return PutFlag(async_, async); }
  HRESULT get_validateOnParse(VARIANT_BOOL* validate) override { return GetFlag(validate_, validate); }
  // This flag and preserve_ are read when Parse runs, so a change affects the next load and not
  // the document already held.
  HRESULT put_validateOnParse(VARIANT_BOOL validate) override { return PutFlag(validate_, validate); }
  HRESULT get_preserveWhiteSpace(VARIANT_BOOL* preserve) override { return GetFlag(preserve_, preserve); }
  HRESULT put_preserveWhiteSpace(VARIANT_BOOL preserve) override { return PutFlag(preserve_, preserve); }
  HRESULT get_parseError(IXMLDOMParseError** error) override {
    std::lock_guard inside(ProcessComCriticalSection());
    if (!error) return E_POINTER;
    *error = NewDomParseError(failure_);
    return S_OK;
  }
  // Takes a byte array or an object with a stream. Other sources are turned away before Parse is
  // reached, so the present document and its parse error stay as they were.
  HRESULT load(VARIANT source, VARIANT_BOOL* loaded) override {
    std::lock_guard inside(ProcessComCriticalSection());
    if (loaded) *loaded = VARIANT_FALSE;
    std::string bytes;
    if (source.vt == VT_BSTR) return E_ACCESSDENIED;  // files come through the engine's own cache
    // VT_DISPATCH can be read through punkVal because IDispatch derives from IUnknown and both
    // pointers share the VARIANT's storage.
    const bool readable = ArrayBytes(source, bytes) ||
                          ((source.vt == VT_UNKNOWN || source.vt == VT_DISPATCH) && StreamBytes(source.punkVal, bytes));
    if (!readable) return E_INVALIDARG;
    // No encoding is passed, unlike in loadXML, because these are raw bytes whose encoding the
    // parser has to determine.
    return Parse(bytes, nullptr, loaded);
  }
  HRESULT loadXML(BSTR xml, VARIANT_BOOL* loaded) override {
    std::lock_guard inside(ProcessComCriticalSection());
    if (loaded) *loaded = VARIANT_FALSE;
    // The text is characters already: its declared encoding does not apply.
    return Parse(BstrToUtf8(xml), "UTF-8", loaded);
  }
  HRESULT save(VARIANT destination) override {
    std::lock_guard inside(ProcessComCriticalSection());
    return SaveXmlDocument(tree_->doc(), destination);
  }
  // Property names are compared without regard to case. Names that are not handled here answer
  // E_INVALIDARG.
  HRESULT setProperty(BSTR name, VARIANT value) override {
    std::lock_guard inside(ProcessComCriticalSection());
    const std::string property = BstrToUtf8(name);
    if (strcasecmp(property.c_str(), "SelectionLanguage") == 0) {
      VARIANT text;
      VariantInit(&text);
      const bool xpath = SUCCEEDED(VariantChangeType(&text, &value, 0, VT_BSTR)) &&
                         strcasecmp(BstrToUtf8(text.bstrVal).c_str(), "XPath") == 0;
      VariantClear(&text);
      // XPath is the one language accepted. Nothing is stored, since getProperty answers "XPath"
      // in every case.
      return xpath ? S_OK : E_FAIL;
    }
    if (strcasecmp(property.c_str(), "SelectionNamespaces") == 0) {
      VARIANT text;
      VariantInit(&text);
      if (FAILED(VariantChangeType(&text, &value, 0, VT_BSTR))) return DISP_E_TYPEMISMATCH;
      // Held by the tree and not in properties_, so that node objects sharing the tree can reach
      // it.
      tree_->selection_namespaces = BstrToUtf8(text.bstrVal);
      VariantClear(&text);
      return S_OK;
    }
    // Accepted with their safe meaning: no external DTD or entity is ever
    // loaded, document() reads only below the read root, script never runs.
    for (const char* accepted : {"ProhibitDTD", "AllowXsltScript", "AllowDocumentFunction", "NewParser"}) {
      if (strcasecmp(property.c_str(), accepted) == 0) {
        // Stored under the spelling in the list, so setting "newparser" and then "NewParser"
        // changes one entry.
        properties_[accepted] = Flag(value);
        return S_OK;
      }
    }
    return E_INVALIDARG;
  }
  HRESULT getProperty(BSTR name, VARIANT* value) override {
    std::lock_guard inside(ProcessComCriticalSection());
    if (!value) return E_POINTER;
    // The result starts as VT_EMPTY, which is what the caller finds when the name is refused.
    VariantInit(value);
    const std::string property = BstrToUtf8(name);
    if (strcasecmp(property.c_str(), "SelectionLanguage") == 0) {
      value->vt = VT_BSTR;
      value->bstrVal = Utf8ToBstr("XPath");
      return S_OK;
    }
    if (strcasecmp(property.c_str(), "SelectionNamespaces") == 0) {
      value->vt = VT_BSTR;
      value->bstrVal = Utf8ToBstr(tree_->selection_namespaces);
      return S_OK;
    }
    // Only flags set earlier are in the map. Asking for "NewParser" before it was set therefore
    // ends in E_INVALIDARG.
    for (const auto& [key, set] : properties_) {
      if (strcasecmp(property.c_str(), key.c_str()) == 0) {
        value->vt = VT_BOOL;
        value->boolVal = set ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
      }
    }
    return E_INVALIDARG;
  }

  void SetUrl(const std::string& url) {
    // Each load creates a new tree, so the URL is kept here for Parse as well as written to the
    // present document.
    url_ = url;
    xmlDocPtr doc = tree_->doc();
    // The document owns its URL string and libxml2 frees it with the document, so the old one is
    // released with xmlFree and the new one must be a libxml2 copy.
    if (doc->URL) xmlFree(const_cast<xmlChar*>(doc->URL));
    doc->URL = xmlStrdup(reinterpret_cast<const xmlChar*>(url.c_str()));
  }

 protected:
  const IID& OwnIid() const override { return IID_IXMLDOMDocument2; }
  // The call tables take self as an IXMLDOMNode pointer. The conversion has to happen here,
  // because once the pointer is void* the compiler can no longer adjust it.
  void* DispatchSelf() override { return static_cast<IXMLDOMNode*>(static_cast<IXMLDOMDocument2*>(this)); }

 private:
  static const xmlChar* Xml(const std::string& text) { return reinterpret_cast<const xmlChar*>(text.c_str()); }
  static bool IsQName(const std::string& name) { return xmlValidateQName(Xml(name), 0) == 0; }
  // A node new in the document, detached, as its interface `iid`.
  template <class Interface>
  HRESULT Created(xmlNodePtr made, const IID& iid, Interface** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!made) return E_OUTOFMEMORY;
    // The tree is told of the node before an object is made for it, as no parent holds it yet.
    tree_->AddDetached(made);
    return xml_node::GiveAs(tree_, made, iid, out);
  }
  static HRESULT GetFlag(bool flag, VARIANT_BOOL* out) {
    if (!out) return E_POINTER;
    *out = flag ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  static HRESULT PutFlag(bool& flag, VARIANT_BOOL value) {
    std::lock_guard inside(ProcessComCriticalSection());
    flag = value != VARIANT_FALSE;
    return S_OK;
  }

  // A document that does not parse leaves the document empty.
  HRESULT Parse(const std::string& bytes, const char* encoding, VARIANT_BOOL* loaded) {
    XmlParseOptions options;
    // The pointer refers to the characters of url_, which must stay unchanged until parsing is
    // done. An empty URL is passed as null, meaning no base.
    options.url = url_.empty() ? nullptr : url_.c_str();
    options.encoding = encoding;
    options.validate = validate_;
    options.preserve_white_space = preserve_;
    // The namespaces belong to the tree about to be replaced, so they are copied first and set on
    // the new tree below. A script can thus set them before loading.
    const std::string namespaces = tree_->selection_namespaces;
    XmlTreeRef parsed = ParseXmlTree(bytes, options, failure_);
    // Node objects of the old document keep it; this object stands for the new one.
    tree_->ForgetObject(XmlNode(), this);
    // A failed parse puts a fresh empty tree here, so the former content is gone from this object
    // even though the load did not succeed.
    tree_ = parsed ? parsed : NewXmlTree();
    tree_->RecordObject(XmlNode(), this);
    tree_->selection_namespaces = namespaces;
    // Text that does not parse answers S_FALSE with loaded still VARIANT_FALSE from the caller.
    // The reason is in failure_, from which get_parseError makes its object.
    if (!parsed) return S_FALSE;
    if (loaded) *loaded = VARIANT_TRUE;
    return S_OK;
  }

  XmlTreeRef tree_;
  XmlParseFailure failure_;
  std::string url_;
  bool async_ = true;
  bool validate_ = true;
  // Kept by default (unlike MSXML): transformations then give what xsltproc
  // gives for the same file.
  bool preserve_ = true;
  // Holds just the accepted flags from setProperty. Parse does not pass them to the parser.
  std::map<std::string, bool> properties_;
};

}  // namespace

IXMLDOMDocument2* NewDomDocument(const XmlTreeRef& tree) { return new DomDocument(tree); }

bool SetXmlDocumentUrl(IUnknown* document, const std::string& url) {
  std::lock_guard inside(ProcessComCriticalSection());
  // The cast gives null for a null pointer and for objects of another class, and both answer
  // false.
  auto* own = dynamic_cast<DomDocument*>(document);
  if (!own) return false;
  own->SetUrl(url);
  return true;
}
