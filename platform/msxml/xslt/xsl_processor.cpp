// XSLProcessor objects: input, output, parameters and extension objects of
// one run of a compiled stylesheet.
#include "platform/msxml/xslt/xsl_processor.h"

#include <cmath>
#include <cstdio>
#include <map>

#include <libxml/xpathInternals.h>
#include <libxslt/extensions.h>
#include <libxslt/xsltutils.h>

#include "platform/com/stream.h"
#include "platform/msxml/automation/dispatched_object.h"
#include "platform/msxml/tree/xml_node_access.h"
#include "platform/msxml/tree/xml_text.h"
#include "platform/text/codepage.h"

namespace {

// Leaves on the XPath stack the one value an extension function must return: VT_BOOL as a boolean,
// the numeric types as a double, the rest as text. Empty, null and inconvertible values become an
// empty string, so the stack stays balanced.
void PushResult(xmlXPathParserContextPtr context, const VARIANT& value) {
  switch (value.vt) {
    case VT_BOOL: valuePush(context, xmlXPathNewBoolean(value.boolVal != VARIANT_FALSE)); return;
    case VT_I2: case VT_I4: case VT_INT: case VT_UI1: case VT_UI2: case VT_UI4: case VT_UINT: case VT_R4:
    case VT_R8: case VT_I8: case VT_UI8: {
      VARIANT number;
      VariantInit(&number);
      VariantChangeType(&number, &value, 0, VT_R8);
      valuePush(context, xmlXPathNewFloat(number.dblVal));
      return;
    }
    default: break;
  }
  VARIANT text;
  VariantInit(&text);
  std::string utf8;
  if (value.vt != VT_EMPTY && value.vt != VT_NULL && SUCCEEDED(VariantChangeType(&text, &value, 0, VT_BSTR))) {
    utf8 = BstrToUtf8(text.bstrVal);
  }
  VariantClear(&text);
  valuePush(context, xmlXPathNewString(reinterpret_cast<const xmlChar*>(utf8.c_str())));
}

// A VT_DATE (days since 1899-12-30, the fraction the time of day) as
// "YYYY-MM-DDThh:mm:ss", the text XPath and XSLT date code reads.
std::string DateText(double date) {
  // Rounding to whole seconds comes before the split into day and time, so a time just short of
  // midnight carries into the next day: 1.999999 becomes 172800 seconds, which is day 2 at
  // 00:00:00, or 1900-01-01.
  const double rounded = std::floor(date * 86400.0 + 0.5);
  const auto seconds = static_cast<int64_t>(rounded);
  int64_t days = seconds / 86400;
  int64_t time = seconds % 86400;
  if (time < 0) {
    time += 86400;
    --days;
  }
  // Days from 1970-01-01, then the civil date (Howard Hinnant's algorithm).
  const int64_t z = days - 25569 + 719468;
  // Years are counted from 1 March here, which puts the leap day last, in eras of 400 years or
  // 146097 days. For 25569 (1970-01-01), z is 719468, era 4, doe 135080, yoe 369 and doy 306.
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int64_t day = doy - (153 * mp + 2) / 5 + 1;
  // Months count from March, so mp 10 and 11 are January and February and belong to the next
  // calendar year. In the example mp is 10 and day 1, giving month 1 and year 369 + 1600 + 1 =
  // 1970.
  const int64_t month = mp < 10 ? mp + 3 : mp - 9;
  const int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
  char text[128];
  std::snprintf(text, sizeof text, "%04lld-%02lld-%02lldT%02lld:%02lld:%02lld", static_cast<long long>(year),
                static_cast<long long>(month), static_cast<long long>(day), static_cast<long long>(time / 3600),
                static_cast<long long>(time / 60 % 60), static_cast<long long>(time % 60));
  return text;
}

// An XPath argument as a VARIANT: strings, numbers and booleans as they
// are, a node-set (or anything else) as its string value.
VARIANT PopArgument(xmlXPathParserContextPtr context) {
  VARIANT argument;
  VariantInit(&argument);
  xmlXPathObjectPtr value = valuePop(context);
  // An empty stack gives a VT_EMPTY argument.
  if (!value) return argument;
  if (value->type == XPATH_NUMBER) {
    argument.vt = VT_R8;
    argument.dblVal = value->floatval;
  } else if (value->type == XPATH_BOOLEAN) {
    argument.vt = VT_BOOL;
    argument.boolVal = value->boolval ? VARIANT_TRUE : VARIANT_FALSE;
  } else {
    // The cast allocates a new string, which TakeXmlString frees, while the XPath object is freed
    // separately below. The caller owns the BSTR in the result and must clear it.
    xmlChar* text = xmlXPathCastToString(value);
    argument.vt = VT_BSTR;
    argument.bstrVal = TakeXmlString(text);
  }
  xmlXPathFreeObject(value);
  return argument;
}

// Holds the settings of a run, which stay in place from one transform call to the next, so the
// same object can run again with a new input or changed parameters. The interface methods enter
// the process-wide critical section first. Extension functions find their way back to the object
// through the pointer that transform hands to RunXslTransform.
class XslProcessor final : public DispatchedObject<IXSLProcessor> {
 public:
  explicit XslProcessor(XslStyleRef style) : style_(std::move(style)) { VariantInit(&text_output_); }
  ~XslProcessor() override {
    // The references are dropped here in the body because members are destroyed only after it
    // ends, when the lock is already released.
    std::lock_guard inside(ProcessComCriticalSection());
    VariantClear(&text_output_);
    style_.reset();
    input_.Reset();
    output_.Reset();
    objects_.clear();
  }

  HRESULT put_input(VARIANT input) override {
    std::lock_guard inside(ProcessComCriticalSection());
    // punkVal and pdispVal share their storage in the VARIANT, so one read serves both types.
    IUnknown* given = input.vt == VT_DISPATCH || input.vt == VT_UNKNOWN ? input.punkVal : nullptr;
    XmlNodeAccess* access = NodeAccessOf(given);
    // A refused object leaves the earlier input in place.
    if (!access) return E_INVALIDARG;
    input_ = ComPtr<IUnknown>(given);
    return S_OK;
  }
  HRESULT put_output(VARIANT output) override {
    std::lock_guard inside(ProcessComCriticalSection());
    // An empty output returns to collecting the result as text for get_output.
    if (output.vt == VT_EMPTY) {
      output_.Reset();
      return S_OK;
    }
    IUnknown* given = output.vt == VT_DISPATCH || output.vt == VT_UNKNOWN ? output.punkVal : nullptr;
    // Queried into a local first, so that an object without a stream interface leaves the earlier
    // output untouched.
    ComPtr<ISequentialStream> stream;
    if (!given || FAILED(given->QueryInterface(IID_ISequentialStream, reinterpret_cast<void**>(stream.Receive())))) {
      return E_INVALIDARG;
    }
    output_ = std::move(stream);
    return S_OK;
  }
  HRESULT get_output(VARIANT* output) override {
    std::lock_guard inside(ProcessComCriticalSection());
    if (!output) return E_POINTER;
    VariantInit(output);
    // The caller gets a copy of its own to clear. It is VT_EMPTY until a run without a stream has
    // succeeded, and a run into a stream leaves the earlier text in place.
    return VariantCopy(output, &text_output_);
  }
  HRESULT addParameter(BSTR name, VARIANT value, BSTR namespace_uri) override {
    std::lock_guard inside(ProcessComCriticalSection());
    if (namespace_uri && SysStringLen(namespace_uri) > 0) return E_INVALIDARG;  // global parameters have none
    XslParameter parameter{BstrToUtf8(name), {}, false};
    // A value is the text of an XPath expression unless is_string is set: a boolean becomes the
    // call true() or false() and a number its digits. Strings and dates are marked as strings, so
    // their content is not evaluated.
    if (value.vt == VT_BOOL) {
      parameter.value = value.boolVal != VARIANT_FALSE ? "true()" : "false()";
    } else if (value.vt == VT_DATE) {
      parameter.value = DateText(value.date);
      parameter.is_string = true;
    } else if (value.vt == VT_BSTR) {
      VARIANT text;
      VariantInit(&text);
      if (FAILED(VariantChangeType(&text, &value, 0, VT_BSTR))) return DISP_E_TYPEMISMATCH;
      parameter.value = BstrToUtf8(text.bstrVal);
      parameter.is_string = true;
      VariantClear(&text);
    } else {
      VARIANT number;
      VariantInit(&number);
      if (FAILED(VariantChangeType(&number, &value, 0, VT_R8))) return E_INVALIDARG;
      char text[40];
      // 17 significant digits bring back the same double when read again; 0.1 is written as
      // 0.10000000000000001.
      std::snprintf(text, sizeof text, "%.17g", number.dblVal);
      parameter.value = text;
    }
    // A name set again replaces its old value, so a run gets one entry for each name.
    for (XslParameter& known : parameters_) {
      if (known.name == parameter.name) {
        known = parameter;
        return S_OK;
      }
    }
    parameters_.push_back(std::move(parameter));
    return S_OK;
  }
  // libxslt needs each function registered by name and namespace before the run, so the names are
  // read from the object's type information here. The member itself is looked up by name only when
  // the stylesheet calls it.
  HRESULT addObject(IDispatch* object, BSTR namespace_uri) override {
    std::lock_guard inside(ProcessComCriticalSection());
    if (!object) return E_INVALIDARG;
    ComPtr<ITypeInfo> info;
    if (FAILED(object->GetTypeInfo(0, 0, info.Receive())) || !info) return E_INVALIDARG;
    const std::string uri = BstrToUtf8(namespace_uri);
    TYPEATTR* attributes = nullptr;
    if (FAILED(info->GetTypeAttr(&attributes))) return E_INVALIDARG;
    for (uint32_t i = 0; i < attributes->cFuncs; ++i) {
      FUNCDESC* function = nullptr;
      if (FAILED(info->GetFuncDesc(i, &function))) continue;
      BSTR name = nullptr;
      // Property setters are left out; a property's getter is registered like a method.
      if (function->invkind != INVOKE_PROPERTYPUT && function->invkind != INVOKE_PROPERTYPUTREF &&
          SUCCEEDED(info->GetDocumentation(function->memid, &name, nullptr, nullptr, nullptr))) {
        functions_.push_back({BstrToUtf8(name), uri, CallExtension});
      }
      // Still null when the member was skipped or has no name, which SysFreeString accepts.
      SysFreeString(name);
      info->ReleaseFuncDesc(function);
    }
    info->ReleaseTypeAttr(attributes);
    // There is one object for each namespace: a second one given for the same URI takes over its
    // calls.
    objects_[uri] = ComPtr<IDispatch>(object);
    return S_OK;
  }
  HRESULT transform(VARIANT_BOOL* done) override {
    std::lock_guard inside(ProcessComCriticalSection());
    if (done) *done = VARIANT_FALSE;
    XmlNodeAccess* access = NodeAccessOf(input_.get());
    if (!access) return E_FAIL;  // no input yet
    const XmlTreeRef tree = access->Tree();  // kept while the run reads it
    std::string text;
    // Without a stream the bytes gather in `text` and reach text_output_ only after success, so a
    // failed run keeps the earlier result. With a stream they go out as they come, and a failed
    // Write makes the save fail.
    const std::function<bool(const char*, int)> write = [this, &text](const char* bytes, int length) {
      if (!output_) {
        text.append(bytes, static_cast<size_t>(length));
        return true;
      }
      uint32_t written = 0;
      return SUCCEEDED(output_->Write(bytes, static_cast<uint32_t>(length), &written));
    };
    std::string error;
    extension_error_.clear();
    // The collected text goes through Utf8ToBstr below, so UTF-8 is forced when there is no
    // stream; a stream gets the encoding the stylesheet asks for.
    const bool ran = RunXslTransform(*style_, tree->doc(), parameters_, functions_, this, !output_, write, error);
    if (!ran) {
      // The text from a failed extension object is preferred to the libxslt messages gathered
      // around it.
      ReportXmlError(extension_error_.empty() ? error : extension_error_);
      return E_FAIL;
    }
    if (!output_) {
      VariantClear(&text_output_);
      text_output_.vt = VT_BSTR;
      text_output_.bstrVal = Utf8ToBstr(text);
    }
    if (done) *done = VARIANT_TRUE;
    return S_OK;
  }

 protected:
  const IID& OwnIid() const override { return IID_IXSLProcessor; }

 private:
  // A member of an extension object called from XPath, through Invoke.
  static void CallExtension(xmlXPathParserContextPtr context, int count) {
    // This is a plain callback without an object; _private holds the `data` of RunXslTransform,
    // which is the processor running this transformation.
    xsltTransformContextPtr transform = xsltXPathGetTransformContext(context);
    auto* self = static_cast<XslProcessor*>(transform->_private);
    const char* uri = reinterpret_cast<const char*>(context->context->functionURI);
    const auto found = self->objects_.find(uri ? uri : "");
    std::vector<VARIANT> arguments(static_cast<size_t>(count));
    // For f(1, 'a') the stack yields 'a' first, so arguments[0] is 'a' and arguments[1] is 1.
    for (int i = 0; i < count; ++i) arguments[i] = PopArgument(context);  // last first, as Invoke takes them
    VARIANT result;
    VariantInit(&result);
    EXCEPINFO exception{};
    HRESULT outcome = DISP_E_MEMBERNOTFOUND;
    if (found != self->objects_.end()) {
      const std::u16string name = [&] {
        std::u16string wide;
        platform::CodePageToUtf16(reinterpret_cast<const char*>(context->context->function),
                                  platform::kCodePageUtf8, wide);
        return wide;
      }();
      const char16_t* names[] = {name.c_str()};
      DISPID member = DISPID_UNKNOWN;
      DISPPARAMS params{arguments.data(), nullptr, static_cast<uint32_t>(count), 0};
      outcome = found->second->GetIDsOfNames(IID_NULL, names, 1, 0, &member);
      if (SUCCEEDED(outcome)) {
        // XPath writes a method call and a property read alike, so both are allowed and the object
        // decides.
        outcome = found->second->Invoke(member, IID_NULL, 0, DISPATCH_METHOD | DISPATCH_PROPERTYGET, &params,
                                        &result, &exception, nullptr);
      }
    }
    // The arguments stay ours after Invoke, so they are cleared on success and failure alike.
    for (VARIANT& argument : arguments) VariantClear(&argument);
    if (FAILED(outcome)) {
      // An object may put off filling in its error texts; this call must come before
      // bstrDescription is read.
      if (outcome == DISP_E_EXCEPTION && exception.pfnDeferredFillIn) exception.pfnDeferredFillIn(&exception);
      char code[64];
      std::snprintf(code, sizeof code, "the extension function %s failed (0x%08X)",
                    reinterpret_cast<const char*>(context->context->function), static_cast<unsigned>(outcome));
      self->extension_error_ = exception.bstrDescription ? BstrToUtf8(exception.bstrDescription) : code;
      SysFreeString(exception.bstrDescription);
      SysFreeString(exception.bstrSource);
      SysFreeString(exception.bstrHelpFile);
      xsltTransformError(transform, nullptr, nullptr, "%s\n", self->extension_error_.c_str());
      // Stopping the context makes RunXslTransform return false afterwards. The empty string is
      // pushed all the same, as the XPath evaluation expects a result on the stack.
      transform->state = XSLT_STATE_STOPPED;
      valuePush(context, xmlXPathNewString(reinterpret_cast<const xmlChar*>("")));
      return;
    }
    PushResult(context, result);
    VariantClear(&result);
  }

  XslStyleRef style_;
  ComPtr<IUnknown> input_;
  ComPtr<ISequentialStream> output_;
  VARIANT text_output_;
  std::vector<XslParameter> parameters_;
  std::vector<XslFunction> functions_;
  // Keyed by namespace URI, the key CallExtension looks up; the references keep the objects alive
  // between runs.
  std::map<std::string, ComPtr<IDispatch>> objects_;
  // Set by CallExtension during a run and emptied by transform before the next, so that an old
  // failure is not reported again.
  std::string extension_error_;
};

}  // namespace

IXSLProcessor* NewXslProcessor(const XslStyleRef& style) { return new XslProcessor(style); }
