/*
 * Turns a stylesheet, given as a cached file's path or as a DOM document, into an XSLT processor
 * that can call the current request. CreateXSLProcessor gets a template from one of two helpers,
 * creates a processor from it and attaches the request under kRequestNamespaceUri. The other
 * functions find the calling thread's request, language and generator, or unwrap a document
 * argument.
 */
#include "engine/funcs/msxml/xsl_processor_maker.h"

#include "engine/com/com_errors.h"
#include "engine/com/com_variant.h"
#include "engine/core/request/ghttp_request.h"
#include "engine/core/thread/gthread.h"
#include "engine/foundation/errors/assertion.h"
#include "engine/funcs/msxml/request_namespace.h"
#include "engine/pages/xmlfiles/gxml_file.h"
#include "engine/pages/xmlfiles/msxml_objects.h"
#include "engine/script/gscript_request.h"
#include "engine/values/host/values_thread.h"

namespace {

constexpr char kSource[] = "msxml";

GThread* CurrentThread() { return dynamic_cast<GThread*>(CurrentValuesThread()); }

GHttpRequest* CurrentRequest() {
  GThread* thread = CurrentThread();
  return thread ? dynamic_cast<GHttpRequest*>(thread->GetReq().get()) : nullptr;
}

ComPtr<IXSLTemplate> TemplateOfFile(const char* path) {
  // Passes no language, unlike the lookups of input documents.
  refptr<GXMLFile> file = GXMLFile::Find(GStr(path), nullptr, nullptr);
  if (!file || file->HasException()) return {};
  RecordUse(*file);
  return file->GetXSLTemplate();
}

ComPtr<IXSLTemplate> TemplateOfDocument(const ZenItem& stylesheet) {
  ComPtr<IXMLDOMDocument2> document = DocumentArgument(stylesheet);
  refptr<GComObjInstance> object = NewMsxmlObject("XSLTemplate");
  ComPtr<IXSLTemplate> compiled = InterfaceOf<IXSLTemplate>(*object, IID_IXSLTemplate);
  if (!compiled) ThrowAssertion("templ!=NULL", kSource, __LINE__);
  // MSXML compiles the stylesheet here and requires a free-threaded document. The template is
  // built anew on each call, while a file's template comes from its cache entry.
  const HRESULT result = compiled->putref_stylesheet(document.get());
  if (FAILED(result)) ThrowComError(result, "IXSL_Template::putref_stylesheet");
  return compiled;
}

}  // namespace

void RecordUse(CachedObject& file) {
  GThread* thread = CurrentThread();
  // Does nothing when the thread has no generator or the generator is not a cached object.
  if (auto* generator = thread ? dynamic_cast<CachedObject*>(thread->GetGenerator()) : nullptr) file.AddUser(generator);
}

GStr RequestLanguage() {
  GHttpRequest* request = CurrentRequest();
  return request ? request->GetLanguage() : GStr();
}

ComPtr<IXMLDOMDocument2> DocumentArgument(const ZenItem& argument) {
  auto* object = dynamic_cast<GComObjInstance*>(argument.GetObject());
  ComPtr<IXMLDOMDocument2> document;
  if (object) document = InterfaceOf<IXMLDOMDocument2>(*object, IID_IXMLDOMDocument2);
  if (!document) {
    refptr<GErrMsg> error = NewComError('S', 29);
    error->SetAttr("obj", argument.GetName().c_str());
    RaiseComError(error);
  }
  return document;
}

ComPtr<IXSLProcessor> CreateXSLProcessor(const ZenItem& stylesheet) {
  // Callers may already hold this section, so it must be re-entrant.
  std::lock_guard inside(ComCriticalSection());
  ComPtr<IXSLTemplate> compiled =
      stylesheet.GetType() == ZEN_STRING ? TemplateOfFile(stylesheet.GetString()) : TemplateOfDocument(stylesheet);
  if (!compiled) return {};
  ComPtr<IXSLProcessor> processor;
  HRESULT result = compiled->createProcessor(processor.Receive());
  if (FAILED(result)) ThrowComError(result, "createProcessor");
  GHttpRequest* request = CurrentRequest();
  auto* script_request = request ? dynamic_cast<GScriptRequest*>(request->GetScriptRequest()) : nullptr;
  ComPtr<IDispatch> dispatch;
  // With no script request the result is E_NOINTERFACE, so the call ends in the error below and no
  // processor is returned without its request object.
  result = script_request ? script_request->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(dispatch.Receive()))
                          : E_NOINTERFACE;
  if (SUCCEEDED(result)) {
    BSTR uri = BstrFromSystemText(kRequestNamespaceUri);
    result = processor->addObject(dispatch.get(), uri);
    SysFreeString(uri);
  }
  // Covers both the interface query and addObject, so either failure is reported under the same
  // method name.
  if (FAILED(result)) {
    processor.Reset();
    ThrowComError(result, "GScriptRequest::QueryInterface");
  }
  return processor;
}
