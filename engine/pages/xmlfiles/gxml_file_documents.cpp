// GXMLFile's documents: the master, its clones, the compiled stylesheet and
// the translation pass.
#include <cstring>

#include "engine/com/com_variant.h"
#include "engine/com/xml_parse_error.h"
#include "engine/foundation/errors/assertion.h"
#include "engine/foundation/hooks/trace_hooks.h"
#include "engine/objects/cache/cache_environment.h"
#include "engine/objects/translation/translation_entries.h"
#include "engine/pages/xmlfiles/gxml_file.h"
#include "engine/pages/xmlfiles/msxml_objects.h"
#include "platform/com/safe_array.h"
#include "platform/msxml/msxml_classes.h"

namespace {

constexpr char kSource[] = "xmlfile";

// The caller owns the string: it ends in SysFreeString, or in VariantClear once a VARIANT holds
// it.
BSTR Wide(const char* text) { return BstrFromSystemText(text); }

// A call with one BSTR argument, the text freed after it.
template <class Call>
HRESULT WithText(const char* text, Call call) {
  BSTR wide = Wide(text);
  const HRESULT result = call(wide);
  SysFreeString(wide);
  return result;
}

HRESULT SetFlagProperty(IXMLDOMDocument2& document, const char* name, bool flag) {
  VARIANT value;
  VariantInit(&value);
  value.vt = VT_BOOL;
  // Automation's true is -1 (VARIANT_TRUE), so the C++ value 1 must not be stored here.
  value.boolVal = flag ? VARIANT_TRUE : VARIANT_FALSE;
  return WithText(name, [&](BSTR wide) { return document.setProperty(wide, value); });
}

// Two strings with two owners: VariantClear frees the value, WithText frees the property name.
HRESULT SetTextProperty(IXMLDOMDocument2& document, const char* name, const char* text) {
  VARIANT value;
  VariantInit(&value);
  value.vt = VT_BSTR;
  value.bstrVal = Wide(text);
  const HRESULT result = WithText(name, [&](BSTR wide) { return document.setProperty(wide, value); });
  VariantClear(&value);
  return result;
}

ComPtr<IXMLDOMDocument2> NewDocument() {
  // The free-threaded model matters because the master is shared between threads and because an
  // XSLTemplate accepts no other kind of document as its stylesheet.
  refptr<GComObjInstance> object = NewMsxmlObject("FreeThreadedDOMDocument");
  ComPtr<IXMLDOMDocument2> document = InterfaceOf<IXMLDOMDocument2>(*object, IID_IXMLDOMDocument2);
  if (!document) ThrowAssertion("doc!=NULL", kSource, __LINE__);
  return document;
}

}  // namespace

// Gives GetDOMDocument an untranslated document. With a base, the document is a clone of the
// base's master, so the later translation leaves the plain file's nodes alone; without one, the
// raw bytes of the file are parsed.
ComPtr<IXMLDOMDocument2> GXMLFile::LoadMaster() {
  if (base_) {
    // The base's stored error comes out first, so a missing plain file is reported as such and not
    // as a failed clone.
    base_->RethrowException();
    refptr<GComObjInstance> clone = base_->GetClonedDOMDocument();
    ComPtr<IXMLDOMDocument2> document = InterfaceOf<IXMLDOMDocument2>(*clone, IID_IXMLDOMDocument2);
    if (!document) ThrowAssertion("doc!=NULL", kSource, __LINE__);
    return document;
  }
  ComPtr<IXMLDOMDocument2> document = NewDocument();
  // With async off, load returns after parsing has ended, so its result and the parse error can be
  // read at once.
  CheckComCall(document->put_async(VARIANT_FALSE), "put_async");
  // MSXML 6 refuses a document with a DTD by default; without this, files with a DOCTYPE would
  // fail to load.
  if (MsxmlVersion() >= 6) CheckComCall(SetFlagProperty(*document, "ProhibitDTD", false), "setProperty('ProhibitDTD',false)");
  RethrowException();
  const refptr<GRawData> data = GetRawData();
  const size_t length = data ? static_cast<size_t>(data->GetLength()) : 0;
  VARIANT bytes;
  VariantInit(&bytes);
  // The bytes go in as an array, not as a string, so the parser itself works out the encoding from
  // the byte order mark or XML declaration. An empty file becomes an array of length 0 and is left
  // for load to judge.
  bytes.vt = VT_ARRAY | VT_UI1;
  bytes.parray = SafeArrayCreateVector(VT_UI1, 0, static_cast<uint32_t>(length));
  if (length > 0) {
    void* cells = nullptr;
    SafeArrayAccessData(bytes.parray, &cells);
    std::memcpy(cells, data->GetBytes(), length);
    SafeArrayUnaccessData(bytes.parray);
  }
  // Relative xsl:include, xsl:import and document() resolve against the file.
  if (!GetFilePath().IsEmpty()) SetXmlDocumentUrl(document.get(), GetFilePath().c_str());
  VARIANT_BOOL loaded = VARIANT_FALSE;
  const HRESULT result = document->load(bytes, &loaded);
  // Frees the array as well. It must come before the check below, which may throw.
  VariantClear(&bytes);
  // Both answers count: a malformed document can give a success code with loaded still false.
  if (FAILED(result) || loaded != VARIANT_TRUE) ThrowXmlParseError(document.get(), result, "load", GetName().c_str());
  return document;
}

ComPtr<IXMLDOMDocument2> GXMLFile::GetDOMDocument() {
  const TraceScope trace("GXMLFile::GetDOMDocument", [this] { return GStr::Format("this.name='%s'", GetName().c_str()); });
  std::lock_guard<GCriticalSection> guard(GetLock());
  std::lock_guard inside(ComCriticalSection());
  if (!master_) {
    ComPtr<IXMLDOMDocument2> document = LoadMaster();
    // Results not examined: MSXML versions differ in what they accept.
    SetTextProperty(*document, "SelectionLanguage", "XPath");
    // MSXML 6 has both features off by default. They are set here and not in LoadMaster because a
    // clone is a new document that does not bring along the base's settings.
    if (MsxmlVersion() >= 6) {
      SetFlagProperty(*document, "AllowXsltScript", true);
      SetFlagProperty(*document, "AllowDocumentFunction", true);
    }
    // The master is stored before Translate runs, since Translate works on master_.
    master_ = std::move(document);
    clone_count_ = 0;
    Translate();
  }
  return master_;
}

// Counts the clone under the lock, then copies the root element into a new document. Comments,
// processing instructions and a DOCTYPE outside the root are not carried over.
refptr<GComObjInstance> GXMLFile::GetClonedDOMDocument() {
  const TraceScope trace("GXMLFile::GetClonedDOMDocument",
                         [this] { return GStr::Format("this.name='%s'", GetName().c_str()); });
  {
    std::lock_guard<GCriticalSection> guard(GetLock());
    // The count is compared before it is raised: 0 to 10 pass, 11 drops the master and
    // GetDOMDocument below builds a new one. That build sets the count back to 0.
    if (clone_count_++ > kMaxClones) {
      TraceLine("Maximum clone count reached. Releasing master document..");
      ReleaseDocuments();
      clone_count_ = 1;
    }
  }
  refptr<GComObjInstance> object = NewMsxmlObject("FreeThreadedDOMDocument");
  ComPtr<IXMLDOMDocument2> document = InterfaceOf<IXMLDOMDocument2>(*object, IID_IXMLDOMDocument2);
  if (!document) ThrowAssertion("doc!=NULL", kSource, __LINE__);
  // This reference keeps the master alive for the copy even if another thread drops it meanwhile.
  ComPtr<IXMLDOMDocument2> master = GetDOMDocument();
  ComPtr<IXMLDOMElement> element;
  HRESULT result = master->get_documentElement(element.Receive());
  // A document without a root can answer success with a null element, so E_FAIL stands in for the
  // missing failure code.
  if (FAILED(result) || !element) ThrowComError(FAILED(result) ? result : E_FAIL, "get_documentElement");
  ComPtr<IXMLDOMNode> copy;
  CheckComCall(element->cloneNode(VARIANT_TRUE, copy.Receive()), "cloneNode");
  ComPtr<IXMLDOMElement> copied_element;
  if (copy) copy->QueryInterface(IID_IXMLDOMElement, reinterpret_cast<void**>(copied_element.Receive()));
  if (!copied_element) ThrowAssertion("copyDocEle!=NULL", kSource, __LINE__);
  CheckComCall(document->putref_documentElement(copied_element.get()), "putref_documentElement");
  // The new document has no URL of its own; relative references in the clone need it just as in
  // the master.
  if (!GetFilePath().IsEmpty()) SetXmlDocumentUrl(document.get(), GetFilePath().c_str());
  return object;
}

ComPtr<IXSLTemplate> GXMLFile::GetXSLTemplate() {
  const TraceScope trace("GXMLFile::GetXSLTemplate", [this] { return GStr::Format("this.name='%s'", GetName().c_str()); });
  std::lock_guard<GCriticalSection> guard(GetLock());
  std::lock_guard inside(ComCriticalSection());
  if (!template_) {
    refptr<GComObjInstance> object = NewMsxmlObject("XSLTemplate");
    ComPtr<IXSLTemplate> compiled = InterfaceOf<IXSLTemplate>(*object, IID_IXSLTemplate);
    if (!compiled) ThrowAssertion("templ!=NULL", kSource, __LINE__);
    // Takes the object lock and the COM section a second time on this thread, so both must allow
    // re-entry.
    ComPtr<IXMLDOMDocument2> master = GetDOMDocument();
    CheckComCall(compiled->putref_stylesheet(master.get()), "putref_stylesheet");
    // Stored after compiling succeeded; a stylesheet that fails leaves template_ empty and the
    // next call tries again.
    template_ = std::move(compiled);
  }
  return template_;
}

void GXMLFile::Translate() {
  const TraceScope trace("GXMLFile::Translate");
  if (!master_) return;
  ComPtr<IXMLDOMNodeList> nodes;
  if (FAILED(WithText("//*[@uid]", [&](BSTR xpath) { return master_->selectNodes(xpath, nodes.Receive()); })) || !nodes) {
    return;
  }
  int32_t count = 0;
  nodes->get_length(&count);
  // The count is kept for plain files too, which is why the language is tested after it.
  translatable_nodes_ = count;
  if (count <= 0 || language_.IsEmpty()) return;
  refptr<::GCTranslation> table = CacheEnv().Translations();
  auto* table_object = dynamic_cast<CachedObject*>(table.get());
  if (!table || !table_object) return;
  TraceLine("Translating %ld nodes", static_cast<long>(count));
  // The file becomes a user of the table before the first lookup, so also when no text is found
  // for it.
  table_object->AddUser(this);
  const GStr guid = GetGuid();
  ComPtr<IXMLDOMNode> node;
  while (nodes->nextNode(node.Receive()) == S_OK && node) {
    ComPtr<IXMLDOMElement> element;
    if (FAILED(node->QueryInterface(IID_IXMLDOMElement, reinterpret_cast<void**>(element.Receive())))) continue;
    VARIANT uid;
    VariantInit(&uid);
    WithText("uid", [&](BSTR name) { return element->getAttribute(name, &uid); });
    // A missing attribute comes back as something other than a BSTR and is treated like an empty
    // uid: the element keeps its text.
    const GStr uid_text = uid.vt == VT_BSTR ? GStr(BstrToSystemText(uid.bstrVal).c_str()) : GStr();
    VariantClear(&uid);
    if (uid_text.IsEmpty()) continue;
    refptr<TranslationNode> found = table->FindNode(guid.c_str(), uid_text.c_str(), language_.c_str(), false);
    auto* entries = dynamic_cast<TranslationEntries*>(found.get());
    if (!entries) continue;
    // With the texts "" = "Hallo" and "title" = "Welt", the element's content becomes Hallo and
    // its title attribute Welt. Setting the content replaces child elements too. Texts with a
    // nonzero GetModified are passed over.
    for (const auto& [name, text] : entries->GetTexts()) {
      if (text->GetModified() != 0) continue;
      BSTR value = Wide(text->GetText().c_str());
      if (name.IsEmpty()) {
        element->put_text(value);  // literal text: '&' stays a character
      } else {
        VARIANT attribute;
        VariantInit(&attribute);
        attribute.vt = VT_BSTR;
        attribute.bstrVal = value;
        // The VARIANT owns the string now and VariantClear frees it; the null makes the shared
        // SysFreeString below do nothing instead of freeing it twice.
        value = nullptr;
        WithText(name.c_str(), [&](BSTR wide) { return element->setAttribute(wide, attribute); });
        VariantClear(&attribute);
      }
      SysFreeString(value);
    }
  }
}
