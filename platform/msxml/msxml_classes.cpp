/*
 * Enters the DOM document and XSL template classes in the COM class table, once per process.
 * Factory wraps a function that makes an object into one that also answers the requested
 * interface. The XML libraries are initialised before the first class is registered, and both
 * document classes share one factory that gives each object a new tree.
 */
#include "platform/msxml/msxml_classes.h"

#include <mutex>

#include "platform/com/class_table.h"
#include "platform/com/type_library_registry.h"
#include "platform/msxml/automation/msxml_type_library.h"
#include "platform/msxml/dom/dom_objects.h"
#include "platform/msxml/xslt/xsl_processor.h"

namespace {

template <class Make>
ComClassFactory Factory(Make make) {
  return [make](const IID& iid, void** object) -> HRESULT {
    if (!object) return E_POINTER;
    *object = nullptr;
    IUnknown* made = make();
    if (!made) return E_OUTOFMEMORY;
    const HRESULT hr = made->QueryInterface(iid, object);
    // QueryInterface took its own reference for the caller, so the maker's is dropped here. If the
    // interface was refused, this release destroys the object.
    made->Release();
    return hr;
  };
}

}  // namespace

void RegisterMsxmlClasses() {
  static std::once_flag once;
  std::call_once(once, [] {
    InitXmlLibraries();
    const auto document = Factory([]() -> IUnknown* { return NewDomDocument(NewXmlTree()); });
    RegisterComClass({CLSID_DOMDocument60, "Msxml2.DOMDocument.6.0", document});
    RegisterComClass({CLSID_FreeThreadedDOMDocument60, "Msxml2.FreeThreadedDOMDocument.6.0", document});
    RegisterComClass({CLSID_XSLTemplate60, "Msxml2.XSLTemplate.6.0",
                      Factory([]() -> IUnknown* { return NewXslTemplate(); })});
    // Compiled in, so registered without a file.
    if (ITypeLib* library = MsxmlTypeLibrary()) RegisterTypeLib(library, nullptr, nullptr);
  });
}
