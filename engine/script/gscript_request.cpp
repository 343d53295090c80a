// The IDispatch and IRequest side of the request object.
#include "engine/script/gscript_request.h"

#include <algorithm>
#include <memory>

#include "engine/com/com_variant.h"
#include "engine/core/global/gglobal.h"
#include "engine/core/request/ghttp_request.h"
#include "engine/foundation/errors/gfatalexc.h"
#include "engine/foundation/hooks/trace_hooks.h"
#include "engine/script/request_interface.h"
#include "engine/values/expr/lexer_pool.h"
#include "platform/time/clock.h"

namespace {

constexpr int kLenient = -1;  // a missing variable reads as null, not as an error
constexpr char16_t kRuntimeErrorSource[] = u"GScriptRequest Runtime Error";

}  // namespace

GScriptRequest::~GScriptRequest() = default;

GScriptRequest* GScriptRequest::Of(GHttpRequest& request) {
  return static_cast<GScriptRequest*>(request.GetScriptRequest());
}

// IUnknown is answered through IRequest whichever interface asks, so COM's identity comparison
// sees one object. The casts matter because IRequest and IStream sit at different addresses in it.
// No reference is counted, since the request owns the object.
HRESULT GScriptRequest::QueryInterface(const IID& iid, void** object) {
  if (!object) return E_POINTER;
  if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_IRequest) {
    *object = static_cast<IRequest*>(this);
  } else if (iid == IID_ISequentialStream || iid == IID_IStream) {
    *object = static_cast<IStream*>(this);
  } else {
    *object = nullptr;
    return E_NOINTERFACE;
  }
  return S_OK;
}

// The pointer is borrowed: it stays with the loaded interface, and GetTypeInfo adds the reference
// its caller must release.
ITypeInfo* GScriptRequest::LoadTypeInfo() {
  if (!interface_) interface_ = &LoadRequestInterface();
  return interface_->info.get();
}

HRESULT GScriptRequest::GetTypeInfoCount(uint32_t* count) {
  if (!count) return E_POINTER;
  *count = 1;
  return S_OK;
}

HRESULT GScriptRequest::GetTypeInfo(uint32_t index, LCID, ITypeInfo** info) {
  TraceScope trace("GScriptRequest::GetTypeInfo");
  if (index != 0) return DISP_E_BADINDEX;
  if (!info) return E_POINTER;
  *info = LoadTypeInfo();
  (*info)->AddRef();
  return S_OK;
}

HRESULT GScriptRequest::GetIDsOfNames(const IID& iid, const char16_t* const* names, uint32_t count, LCID,
                                      DISPID* ids) {
  if (iid != IID_NULL) return E_INVALIDARG;
  return Guard([&] { return LoadTypeInfo()->GetIDsOfNames(names, count, ids); });
}

HRESULT GScriptRequest::Invoke(DISPID member, const IID& iid, LCID, uint16_t flags, DISPPARAMS* params,
                               VARIANT* result, EXCEPINFO* exception, uint32_t* arg_error) {
  if (iid != IID_NULL) return E_INVALIDARG;
  last_error_ = nullptr;
  const HRESULT hr = Guard([&] {
    // Called for its side effect: it fills interface_, which the next line dereferences.
    LoadTypeInfo();
    return interface_->table->Invoke(static_cast<IRequest*>(this), member, flags, params, result, exception,
                                     arg_error);
  });
  // A failure without an engine error, such as one from the dispatch table itself, goes back
  // unchanged with whatever the table put in the exception.
  if (FAILED(hr) && last_error_ && exception) {
    const uint32_t help_context = exception->dwHelpContext;
    *exception = EXCEPINFO{};
    exception->dwHelpContext = help_context;
    // E_FAIL, 0x80004005, gives the code 0x4005.
    exception->wCode = static_cast<uint16_t>(static_cast<uint32_t>(hr) & 0xFFFF);
    exception->bstrSource = SysAllocString(kRuntimeErrorSource);
    exception->bstrDescription = BstrFromSystemText(last_error_->ToString().c_str());
    return DISP_E_EXCEPTION;
  }
  return hr;
}

// A value with no VARIANT form leaves an empty result, a warning in last_error_ and E_FAIL, which
// Invoke then turns into a script exception. Eval passes a null name because its result belongs to
// no variable.
HRESULT GScriptRequest::ToVariant(const ZenItem& item, const char* name, VARIANT* value) {
  if (ZenItemToVariantAs(item, *value, VT_VARIANT) != kNotConverted) return S_OK;
  VariantClear(value);
  last_error_ = new GErrMsg('W', 14);
  if (name) last_error_->SetAttr("var", name);
  last_error_->SetAttr("type", item.GetTypeName());
  return E_FAIL;
}

HRESULT GScriptRequest::GetVariable(BSTR name, VARIANT* value) {
  if (!value) return E_POINTER;
  VariantInit(value);
  return Guard([&] {
    const std::string text = BstrToSystemText(name);
    const refptr<ZenItem> item = request_.GetVariable(text.c_str(), kLenient);
    // Missing and undefined variables both succeed and leave VT_EMPTY from VariantInit, so a
    // script can test for them without an error.
    if (!item || item->GetType() == ZEN_UNDEF) return S_OK;
    return ToVariant(*item, text.c_str(), value);
  });
}

HRESULT GScriptRequest::SetVariable(BSTR name, VARIANT value, VARIANT_BOOL* done) {
  if (!done) return E_POINTER;
  *done = VARIANT_FALSE;
  return Guard([&] {
    const refptr<ZenItemData> data = VariantToZenItemData(value, false);
    // A value the engine cannot hold is no error: the call succeeds and done stays false.
    if (!data) return S_OK;
    const refptr<ZenItem> item = new ZenItem(data.get(), false);
    if (request_.SetVariable(BstrToSystemText(name).c_str(), item.get(), false)) *done = VARIANT_TRUE;
    return S_OK;
  });
}

HRESULT GScriptRequest::Write(BSTR text, VARIANT_BOOL* done) {
  if (!done) return E_POINTER;
  *done = VARIANT_FALSE;
  // By COM convention a null BSTR is an empty string, so there is nothing to send and the write
  // counts as done.
  if (!text) {
    *done = VARIANT_TRUE;
    return S_OK;
  }
  return Guard([&] {
    const std::string bytes = BstrToSystemText(text);
    if (request_.Write(bytes.data(), static_cast<int>(bytes.size()))) *done = VARIANT_TRUE;
    return S_OK;
  });
}

// Negative times count as 0. With a deadline at 10000 ms and the clock at 9000, a request for 5000
// sleeps 1000; past the deadline it does not sleep. Done is true for a shortened sleep as well.
HRESULT GScriptRequest::Sleep(int32_t milliseconds, VARIANT_BOOL* done) {
  if (!done) return E_POINTER;
  uint64_t wanted = milliseconds > 0 ? static_cast<uint64_t>(milliseconds) : 0;
  if (deadline_ms_ != 0) {
    const uint64_t now = platform::CurrentClock().MonotonicMs();
    // The comparison comes before the subtraction because the times are unsigned: a deadline
    // already passed would otherwise wrap to a huge wait.
    wanted = std::min(wanted, deadline_ms_ > now ? deadline_ms_ - now : 0);
  }
  if (GGlobal* global = GGlobal::Current(); global && wanted > 0) global->Sleep(static_cast<uint32_t>(wanted));
  *done = VARIANT_TRUE;
  return S_OK;
}

HRESULT GScriptRequest::IsClientConnected(VARIANT_BOOL* connected) {
  if (!connected) return E_POINTER;
  *connected = request_.IsClientConnected(false) ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT GScriptRequest::Eval(BSTR expression, VARIANT* value) {
  if (!value) return E_POINTER;
  VariantInit(value);
  return Guard([&] {
    const std::string text = BstrToSystemText(expression);
    PooledLexer lexer;
    lexer->Parse(text.c_str());
    // A syntax error is reported by the lexer as a stored error, not as an exception, so it is
    // copied to last_error_ by hand for Invoke to find.
    if (lexer->GetError()) {
      last_error_ = lexer->GetError();
      return E_FAIL;
    }
    // The result is a reference into the lexer, so it must be converted before the lexer goes out
    // of scope at the end of this block.
    const ZenItem& result = lexer->GetResult();
    if (result.GetType() == ZEN_UNDEF) return S_OK;
    return ToVariant(result, nullptr, value);
  });
}
