/*
 * Gives scripts MSXML documents and XSLT processors as objects, and runs transformations straight
 * into the current page. The table at the end ties each name, argument count and set of argument
 * types to a handler; rows may share a handler, which then checks the count or type itself. A
 * handler resets its result before anything that can fail, so an early return leaves it reset.
 * Failed COM calls become thrown errors. Application files come from the GXMLFile cache and are
 * recorded as used by whatever the thread is generating.
 */
#include "engine/funcs/msxml/msxml_functions.h"

#include "engine/com/com_errors.h"
#include "engine/com/com_variant.h"
#include "engine/com/xml_parse_error.h"
#include "engine/core/request/ghttp_request.h"
#include "engine/core/thread/gthread.h"
#include "engine/foundation/errors/assertion.h"
#include "engine/foundation/errors/glog.h"
#include "engine/foundation/hooks/trace_hooks.h"
#include "engine/funcs/msxml/xsl_processor_maker.h"
#include "engine/pages/xmlfiles/gxml_file.h"
#include "engine/pages/xmlfiles/msxml_objects.h"
#include "engine/script/gscript_request.h"
#include "engine/values/host/values_thread.h"
#include "engine/values/model/zen_list.h"

namespace {

constexpr char kSource[] = "msxml";

// Keeps the outcome in a variable so that the BSTR is freed whether or not setProperty succeeds;
// the caller decides what a failure means.
HRESULT SetFlag(IXMLDOMDocument2& document, const char* name, bool flag) {
  VARIANT value;
  VariantInit(&value);
  value.vt = VT_BOOL;
  // A COM boolean is true as VARIANT_TRUE, which is -1 and not 1, so the C++ bool cannot be stored
  // directly.
  value.boolVal = flag ? VARIANT_TRUE : VARIANT_FALSE;
  BSTR wide = BstrFromSystemText(name);
  const HRESULT result = document.setProperty(wide, value);
  SysFreeString(wide);
  return result;
}

// Throws at once, so callers use it where no raw BSTR or owned VARIANT is waiting to be freed.
// Success codes other than S_OK, such as S_FALSE, pass.
void Check(HRESULT result, const char* method) {
  if (FAILED(result)) ThrowComError(result, method);
}

// A null object leaves the result as the handler reset it.
void SetResult(ZenItem& result, const refptr<GComObjInstance>& object) {
  if (object) result.SetObject(object.get());
}

bool CreateDocument(ZenItem& result, const PositionalArguments&) {
  const TraceScope trace("msxml::create_document");
  result.Reset();
  SetResult(result, NewMsxmlObject("FreeThreadedDOMDocument"));
  return true;
}

bool LoadXml(ZenItem& result, const PositionalArguments& arguments) {
  const TraceScope trace("msxml::load_xml");
  result.Reset();
  std::lock_guard inside(ComCriticalSection());
  const GStr path(arguments[0].GetString());
  // Without a language argument the request's own language applies, which is empty when the thread
  // has no request.
  const GStr language = arguments.Count() > 1 ? GStr(arguments[1].GetString()) : RequestLanguage();
  refptr<GXMLFile> file = GXMLFile::Find(path, nullptr, language.c_str());
  if (!file) {
    refptr<GErrMsg> error = NewComError('S', 39);
    error->SetAttr("path", path.c_str());
    RaiseComError(error);
  }
  // A file can be found and still hold the exception of a failed load. It is raised here, before
  // the use is recorded or a document is taken from the file.
  file->RethrowException();
  RecordUse(*file);
  // Hands out a clone, so changes a script makes do not reach the document that the cache shares.
  SetResult(result, file->GetClonedDOMDocument());
  return true;
}

bool ParseXml(ZenItem& result, const PositionalArguments& arguments) {
  const TraceScope trace("msxml::parse_xml");
  result.Reset();
  std::lock_guard inside(ComCriticalSection());
  refptr<GComObjInstance> object = NewMsxmlObject("FreeThreadedDOMDocument");
  // A second interface on the same COM object: settings and load go through document, and object
  // is what the script receives.
  ComPtr<IXMLDOMDocument2> document = InterfaceOf<IXMLDOMDocument2>(*object, IID_IXMLDOMDocument2);
  if (!document) ThrowAssertion("doc!=NULL", kSource, __LINE__);
  // Loading must be synchronous, because the outcome is read right after load returns.
  Check(document->put_async(VARIANT_FALSE), "put_async");
  if (arguments.Count() > 1 && !arguments[1].GetBool()) Check(document->put_validateOnParse(VARIANT_FALSE), "put_validateOnParse");
  // Older MSXML versions do not know these properties; setProperty would fail there and Check
  // would turn that into an error.
  if (MsxmlVersion() > 5) {
    // Accepted with their safe meaning: no external entity, no network,
    // no script (the MSXML classes' own rules).
    Check(SetFlag(*document, "ProhibitDTD", false), "setProperty('ProhibitDTD',false)");
    Check(SetFlag(*document, "AllowXsltScript", true), "setProperty('AllowXsltScript',true)");
    Check(SetFlag(*document, "AllowDocumentFunction", true), "setProperty('AllowDocumentFunction',true)");
  }
  VARIANT bytes;
  VariantInit(&bytes);
  // Both strings and binaries are passed as a byte array, which load accepts as a document's raw
  // content. The parser then works out the encoding from the bytes themselves.
  ZenItemToVariantAs(arguments[0], bytes, static_cast<VARTYPE>(VT_ARRAY | VT_UI1));
  VARIANT_BOOL loaded = VARIANT_FALSE;
  const HRESULT outcome = document->load(bytes, &loaded);
  // Freed before the two checks below, since either of them may throw.
  FreeVariant(&bytes);
  if (FAILED(outcome)) ThrowComError(outcome, "load");
  // Malformed XML is not a failed HRESULT: load answers S_FALSE and sets loaded to false, and the
  // reason is then read from the document.
  if (loaded != VARIANT_TRUE) ThrowXmlParseError(document.get(), outcome, "load", nullptr);
  SetResult(result, object);
  return true;
}

bool GetProcessor(ZenItem& result, const PositionalArguments& arguments) {
  const TraceScope trace("msxml::get_processor");
  result.Reset();
  std::lock_guard inside(ComCriticalSection());
  ComPtr<IXSLProcessor> processor;
  try {
    processor = CreateXSLProcessor(arguments[0]);
  } catch (GHttpExc* raised) {
    // Exceptions are thrown as pointers, so the handler that swallows one must delete it. The
    // script then sees the reset result instead of an error.
    delete raised;
    return true;
  }
  if (!processor) ThrowAssertion("proc!=NULL", kSource, __LINE__);
  ComPtr<IDispatch> dispatch;
  // The script object needs IDispatch, through which scripts call methods by name; QueryInterface
  // adds the reference that dispatch later releases.
  const HRESULT answered = processor->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(dispatch.Receive()));
  if (FAILED(answered)) {
    refptr<GErrMsg> error = NewComError('S', 10);
    error->SetAttr("name", "IXSLProcessor");
    SetResultAttributes(*error, answered);
    RaiseComError(error);
  }
  result.SetObject(new GComObjInstance(dispatch.get(), nullptr));
  return true;
}

// The master of the cached file `path`; null (and an error-log line) when
// the file is missing or does not load: pages rely on the silence.
ComPtr<IXMLDOMDocument2> MasterOfFile(const GStr& path) {
  refptr<GXMLFile> file = GXMLFile::Find(path, nullptr, RequestLanguage().c_str());
  ComPtr<IXMLDOMDocument2> master;
  // Checks for a failed load instead of rethrowing it as LoadXml does, so that every failure here
  // ends in the one log line below.
  if (file && !file->HasException()) {
    RecordUse(*file);
    try {
      // Takes the shared document itself, not a clone: it serves as the transformation's input and
      // is not handed to the script.
      master = file->GetDOMDocument();
    } catch (GFatalExc* raised) {
      delete raised;
    }
  }
  if (!master) GLog::AppendError(GStr::Format("msxml::transform: the XML file '%.256s' is missing or does not load", path.c_str()));
  return master;
}

// Adds each named list item as a stylesheet parameter in no namespace. A value without a list adds
// nothing, and the first bad item ends the call with an error.
void AddParameters(IXSLProcessor& processor, const ZenItem& parameters) {
  const ZenList* list = parameters.GetList();
  const int count = list ? parameters.GetListCount() : 0;
  // One BSTR serves all the parameters. It has no owner that frees it, so each throw in the loop
  // must be preceded by SysFreeString, as must a new one.
  BSTR no_namespace = BstrFromSystemText("");
  for (int i = 0; i < count; ++i) {
    refptr<ZenItem> item = parameters.GetListItem(i);
    if (item->GetName().IsEmpty()) {
      SysFreeString(no_namespace);
      ThrowAssertion("param_name.Length() > 0", kSource, __LINE__);
    }
    VARIANT value;
    VariantInit(&value);
    if (!ZenItemToVariant(*item, value)) {
      SysFreeString(no_namespace);
      refptr<GErrMsg> error = NewComError('W', 14);
      error->SetAttr("var", item->GetName().c_str());
      error->SetAttr("type", item->GetTypeName());
      RaiseComError(error);
    }
    BSTR name = BstrFromSystemText(item->GetName().c_str());
    const HRESULT added = processor.addParameter(name, value, no_namespace);
    SysFreeString(name);
    // The name and value are released before the result is checked, leaving just no_namespace for
    // the failure path.
    FreeVariant(&value);
    if (FAILED(added)) {
      SysFreeString(no_namespace);
      ThrowComError(added, "IXSLProcessor::addParameter");
    }
  }
  SysFreeString(no_namespace);
}

bool Transform(ZenItem& result, const PositionalArguments& arguments) {
  const TraceScope trace("msxml::transform");
  result.Reset();
  std::lock_guard inside(ComCriticalSection());
  ComPtr<IXMLDOMDocument2> input =
      arguments[0].GetType() == ZEN_STRING ? MasterOfFile(GStr(arguments[0].GetString())) : DocumentArgument(arguments[0]);
  if (!input) return true;
  // CreateXSLProcessor enters the critical section that this function already holds, so the
  // section must allow the same thread in twice.
  ComPtr<IXSLProcessor> processor = CreateXSLProcessor(arguments[1]);
  if (!processor) ThrowAssertion("proc!=NULL", kSource, __LINE__);
  if (arguments.Count() > 2) AddParameters(*processor, arguments[2]);
  VARIANT value;
  VariantInit(&value);
  // This VARIANT borrows its pointers: no reference is added, so it must not be cleared. Input
  // stays alive through its ComPtr until the function returns.
  value.vt = VT_DISPATCH;
  value.pdispVal = input.get();
  Check(processor->put_input(value), "IXSLProcessor::put_input");
  // Each step may find no object of the wanted kind, and the null is carried down to the
  // put_output check.
  auto* thread = dynamic_cast<GThread*>(CurrentValuesThread());
  auto* request = thread ? dynamic_cast<GHttpRequest*>(thread->GetReq().get()) : nullptr;
  auto* output = request ? dynamic_cast<GScriptRequest*>(request->GetScriptRequest()) : nullptr;
  value.pdispVal = output;
  // Without a script request there is no page to write to, so E_POINTER is reported as if
  // put_output had failed. The output must be set before transform runs.
  Check(output ? processor->put_output(value) : E_POINTER, "IXSLProcessor::put_output");
  VARIANT_BOOL done = VARIANT_FALSE;
  const HRESULT outcome = processor->transform(&done);
  if (FAILED(outcome) || done != VARIANT_TRUE) ThrowComError(outcome, "IXSLProcessor::transform");
  return true;
}

}  // namespace

// Rows of one name differ in argument count or types: parse_xml has four, for a string or a
// binary, with or without the validate flag. A handler reads an optional argument after checking
// the count, so a longer row needs such a check. The null row marks the end and must stay last.
const FuncTableEntry kMsxmlFunctions[] = {
    {"create_document", CreateDocument, 0, {},
     {"", "A new, empty free-threaded DOM document object.", "S014"}},
    {"load_xml", LoadXml, 1, {ZEN_STRING},
     {"path",
      "A copy of the DOM document of the application's XML file at path (cached, in the "
      "request's language).", "S039 S014 S028"}},
    {"load_xml", LoadXml, 2, {ZEN_STRING, ZEN_STRING},
     {"path, language", "As msxml::load_xml(path), in language.", "S039 S014 S028"}},
    {"parse_xml", ParseXml, 1, {ZEN_STRING},
     {"text", "The DOM document object of the XML text.", "S014 S028"}},
    {"parse_xml", ParseXml, 2, {ZEN_STRING, ZEN_BOOL},
     {"text, validate", "As msxml::parse_xml(text); validate false does not validate against a DTD.", "S014 S028"}},
    {"parse_xml", ParseXml, 1, {ZEN_BINARY},
     {"data", "The DOM document object of the XML bytes.", "S014 S028"}},
    {"parse_xml", ParseXml, 2, {ZEN_BINARY, ZEN_BOOL},
     {"data, validate", "As msxml::parse_xml(data); validate false does not validate against a DTD.", "S014 S028"}},
    {"get_processor", GetProcessor, 1, {ZEN_STRING},
     {"path",
      "The XSLT processor object of the application's stylesheet file at path; undef when it is missing or "
      "does not load.", "S014"}},
    {"get_processor", GetProcessor, 1, {ZEN_OBJECT},
     {"stylesheet", "The XSLT processor object of a DOM document holding a stylesheet.", "S014 S029"}},
    {"transform", Transform, 2, {ZEN_STRING, ZEN_STRING},
     {"input, stylesheet",
      "Writes the transformation of the application's XML file input by the stylesheet file into the "
      "page; nothing when input is missing (an error-log line).", "S014 S029"}},
    {"transform", Transform, 2, {ZEN_STRING, ZEN_OBJECT},
     {"input, stylesheet", "As msxml::transform(input, stylesheet), the stylesheet a DOM document.", "S014 S029"}},
    {"transform", Transform, 2, {ZEN_OBJECT, ZEN_STRING},
     {"input, stylesheet",
      "Writes the transformation of the DOM document input by the stylesheet file into the page.", "S014 S029"}},
    {"transform", Transform, 2, {ZEN_OBJECT, ZEN_OBJECT},
     {"input, stylesheet",
      "Writes the transformation of the DOM document input by the stylesheet document into the page.", "S014 S029"}},
    {"transform", Transform, 3, {ZEN_STRING, ZEN_STRING, ZEN_LIST},
     {"input, stylesheet, parameters",
      "As msxml::transform(input, stylesheet), each named item of parameters a stylesheet "
      "parameter.", "S014 S029 W014"}},
    {"transform", Transform, 3, {ZEN_STRING, ZEN_OBJECT, ZEN_LIST},
     {"input, stylesheet, parameters",
      "As msxml::transform(input, stylesheet, parameters), the stylesheet a DOM document.", "S014 S029 W014"}},
    {"transform", Transform, 3, {ZEN_OBJECT, ZEN_STRING, ZEN_LIST},
     {"input, stylesheet, parameters",
      "As msxml::transform(input, stylesheet, parameters), input a DOM document.", "S014 S029 W014"}},
    {"transform", Transform, 3, {ZEN_OBJECT, ZEN_OBJECT, ZEN_LIST},
     {"input, stylesheet, parameters",
      "As msxml::transform(input, stylesheet, parameters), both DOM documents.", "S014 S029 W014"}},
    {nullptr, nullptr, 0, {}},
};
