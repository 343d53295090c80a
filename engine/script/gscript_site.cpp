/*
 * Hosts an Active Scripting engine for one request and runs script text in it under a time limit.
 * Init creates the engine from the language's ProgID, or resets an existing one, and must come
 * before Run, which asserts it. While Run is in progress the engine calls back: GetItemInfo hands
 * it the request object, QueryContinue tells it whether to go on, and OnScriptError keeps the
 * first error. Those callbacks and Run share error_ and stop_reason_, both cleared when a run
 * starts. Failures of the engine itself are thrown through RaiseEngineError.
 */
#include "engine/script/gscript_site.h"

#include <string>

#include "engine/core/request/ghttp_request.h"
#include "engine/foundation/errors/assertion.h"
#include "engine/foundation/errors/gfatalexc.h"
#include "engine/foundation/errors/glog.h"
#include "engine/foundation/hooks/trace_hooks.h"
#include "engine/foundation/system/system_texts.h"
#include "engine/script/gscript_request.h"
#include "platform/com/class_table.h"
#include "platform/com/name_case.h"
#include "platform/text/codepage.h"
#include "platform/time/clock.h"

namespace {

std::u16string Wide(const GStr& text) {
  std::u16string wide;
  platform::CodePageToUtf16(std::string_view(text.c_str(), text.GetLength()), platform::kSystemCodePage, wide);
  return wide;
}

// Clears the script's deadline on every way out of a run.
class DeadlineScope {
 public:
  DeadlineScope(GScriptRequest& request, uint64_t deadline) : request_(request) { request_.SetDeadline(deadline); }
  // The request object outlives the run; a deadline left in it would cut later Sleep calls. Zero
  // means no limit.
  ~DeadlineScope() { request_.SetDeadline(0); }
  DeadlineScope(const DeadlineScope&) = delete;
  DeadlineScope& operator=(const DeadlineScope&) = delete;

 private:
  GScriptRequest& request_;
};

}  // namespace

GScriptSite::GScriptSite(const GStr& language, GHttpRequest& request)
    : request_object_(GScriptRequest::Of(request)), language_(language), request_(request) {
  TraceScope trace("GScriptSite::GScriptSite");
  G_ASSERT(request_object_ != nullptr, "gscript_site");
}

GScriptSite::~GScriptSite() { TraceScope trace("GScriptSite::~GScriptSite"); }

// Builds C012 from the language and the failed step, with the code in hex (0x80004005) and the
// system's text for it as the caller chooses. The exception is thrown as a heap pointer, so the
// code that catches it must delete it.
void GScriptSite::RaiseEngineError(const char* what, HRESULT result, bool with_winerror, bool with_errcode) const {
  refptr<GErrMsg> error = new GErrMsg('C', 12);
  error->SetAttr("type", language_.c_str());
  error->SetAttr("error", what);
  if (with_errcode) error->SetAttr("errcode", GStr::Format("0x%X", static_cast<uint32_t>(result)));
  if (with_winerror) error->SetAttr("winerror", GetErrorText(static_cast<uint32_t>(result)));
  throw new GExc(error.get());
}

void GScriptSite::Init() {
  TraceScope trace("GScriptSite::Init");
  if (script_ && parse_) {
    // Going back to the initialized state lets the same engine be used for another run without
    // creating it again.
    const HRESULT hr = script_->SetScriptState(SCRIPTSTATE_INITIALIZED);
    if (FAILED(hr)) RaiseEngineError("Cannot reset scripting engine", hr);
    return;
  }
  CLSID clsid;
  HRESULT hr = CLSIDFromProgID(Wide(language_).c_str(), &clsid);
  if (FAILED(hr)) RaiseEngineError("Cannot get the engine CLSID", hr);
  hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IActiveScript,
                        reinterpret_cast<void**>(script_.Receive()));
  if (FAILED(hr)) RaiseEngineError("Cannot create an instance of the the scripting engine", hr);
  hr = script_->QueryInterface(IID_IActiveScriptParse, reinterpret_cast<void**>(parse_.Receive()));
  if (FAILED(hr)) RaiseEngineError("The scripting engine doesn't implement IActiveScriptParse", hr, false);
  hr = script_->SetScriptSite(this);
  if (FAILED(hr)) RaiseEngineError("Error calling SetScriptSite", hr);
  hr = parse_->InitNew();
  if (FAILED(hr)) RaiseEngineError("Cannot initialize script parser", hr);
  // The engine gets just the name here and asks GetItemInfo for the object. The global flag puts
  // the object's members in the script's own scope, so Write and Request.Write both work.
  hr = script_->AddNamedItem(u"Request", SCRIPTITEM_ISVISIBLE | SCRIPTITEM_GLOBALMEMBERS);
  if (FAILED(hr)) RaiseEngineError("Cannot add the 'Request'-object to the script", hr);
}

int32_t GScriptSite::TimeLimitSeconds() const {
  if (!request_.GetParam(GStr("script_time_limit"))) return kDefaultTimeLimitSeconds;
  const int32_t given = request_.GetParamInt("script_time_limit");
  // Zero and negative values fall back to the default, so the parameter cannot switch the limit
  // off.
  return given >= 1 ? given : kDefaultTimeLimitSeconds;
}

void GScriptSite::Run(const GStr& text) {
  TraceScope trace("GScriptSite::Run");
  error_ = nullptr;
  stop_reason_ = GStr();
  G_ASSERT(script_ && parse_, "gscript_site");
  time_limit_seconds_ = TimeLimitSeconds();
  // The cast comes before the multiplication so that it is done in 64 bits: 3000000 seconds are
  // 3000000000 ms, too many for an int32_t. With the clock at 5000 and a limit of 30 seconds, the
  // deadline is 35000.
  DeadlineScope deadline(*request_object_, platform::CurrentClock().MonotonicMs() +
                                               static_cast<uint64_t>(time_limit_seconds_) * 1000);
  const std::u16string code = Wide(text);
  // No result or exception slot is passed; the engine reports script errors through OnScriptError.
  // In an engine not yet started the code is parsed and queued.
  HRESULT hr = parse_->ParseScriptText(code.c_str(), nullptr, nullptr, nullptr, 0, 0, 0, nullptr, nullptr);
  if (FAILED(hr)) {
    if (error_) return;  // the creator raises the kept error
    RaiseEngineError("Parse Error", hr, true, true);
  }
  SCRIPTSTATE state;
  hr = script_->GetScriptState(&state);
  if (FAILED(hr)) RaiseEngineError("GetScriptState failed", hr);
  if (state != SCRIPTSTATE_STARTED) {
    // Starting the engine executes the queued code, so this has to follow the parsing and stay
    // inside the deadline's scope.
    hr = script_->SetScriptState(SCRIPTSTATE_STARTED);
    if (FAILED(hr)) RaiseEngineError("SetScriptState failed", hr);
  }
}

void GScriptSite::Close() {
  TraceScope trace("GScriptSite::Close");
  // Without an engine from Init there is nothing to close.
  if (!script_) return;
  const HRESULT hr = script_->Close();
  if (FAILED(hr)) RaiseEngineError("Error closing script engine", hr);
}

// Hands out both interfaces without adding a reference. Offering the interrupt poll is what lets
// the engine call QueryContinue; without it a script in a loop could not be stopped.
HRESULT GScriptSite::QueryInterface(const IID& iid, void** object) {
  TraceScope trace("GScriptSite::QueryInterface");
  if (!object) return E_POINTER;
  if (iid == IID_IUnknown || iid == IID_IActiveScriptSite) {
    *object = static_cast<IActiveScriptSite*>(this);
  } else if (iid == IID_IActiveScriptSiteInterruptPoll) {
    *object = static_cast<IActiveScriptSiteInterruptPoll*>(this);
  } else {
    *object = nullptr;
    return E_NOINTERFACE;
  }
  return S_OK;
}

HRESULT GScriptSite::GetLCID(LCID*) {
  TraceScope trace("GScriptSite::GetLCID");
  // Makes the engine fall back to the system's locale.
  return E_NOTIMPL;
}

HRESULT GScriptSite::GetItemInfo(const char16_t* name, uint32_t mask, IUnknown** item, ITypeInfo** info) {
  TraceScope trace("GScriptSite::GetItemInfo");
  // The requested outputs are nulled before the name is checked, so an unknown name leaves no
  // stray pointer.
  if (mask & SCRIPTINFO_IUNKNOWN) {
    if (!item) return E_INVALIDARG;
    *item = nullptr;
  }
  if (mask & SCRIPTINFO_ITYPEINFO) {
    if (!info) return E_INVALIDARG;
    *info = nullptr;
  }
  // Case is ignored, as in VBScript, so REQUEST finds the object too.
  if (!name || !SameNameNoCase(std::u16string_view(name), u"Request")) return TYPE_E_ELEMENTNOTFOUND;
  // The request object has two COM bases; going through IRequest picks the one that carries the
  // type information.
  IRequest* request = request_object_;
  if (mask & SCRIPTINFO_IUNKNOWN) request->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(item));
  if (mask & SCRIPTINFO_ITYPEINFO) request->GetTypeInfo(0, 0, info);
  return S_OK;
}

HRESULT GScriptSite::GetDocVersionString(BSTR*) {
  TraceScope trace("GScriptSite::GetDocVersionString");
  return E_NOTIMPL;
}

HRESULT GScriptSite::OnScriptTerminate(const VARIANT*, const EXCEPINFO*) {
  TraceScope trace("GScriptSite::OnScriptTerminate");
  return S_OK;
}

HRESULT GScriptSite::OnStateChange(SCRIPTSTATE state) {
  TraceScope trace("GScriptSite::OnStateChange", [&] { return GStr::Format("state=%d", static_cast<int>(state)); });
  return S_OK;
}

HRESULT GScriptSite::OnScriptError(IActiveScriptError* reported) {
  TraceScope trace("GScriptSite::OnScriptError");
  // The first error is kept because later ones are often its consequences; they are just logged.
  if (error_) {
    GLog::AppendError("GScriptSite::OnScriptError: Multiple errors reported from one script!");
    return S_OK;
  }
  error_ = new GErrMsg('S', 24);
  error_->SetAttr("scripttype", language_.c_str());
  EXCEPINFO info{};
  if (reported && SUCCEEDED(reported->GetExceptionInfo(&info))) {
    // An engine may put off filling in the texts; they have to be fetched before the fields are
    // read.
    if (info.pfnDeferredFillIn) info.pfnDeferredFillIn(&info);
    // An engine fills in either wCode or scode: a wCode of 1001 is shown as a number, otherwise
    // scode in hex.
    if (info.wCode != 0) {
      error_->SetAttrNumber("code", info.wCode);
    } else {
      error_->SetAttr("code", GStr::Format("0x%X", static_cast<uint32_t>(info.scode)));
    }
    // A script the host stopped says why instead of how the engine noticed.
    error_->SetAttr("description",
                    stop_reason_.IsEmpty() ? GStr(BstrToSystemText(info.bstrDescription).c_str()) : stop_reason_);
    error_->SetAttr("src", BstrToSystemText(info.bstrSource).c_str());
    // The strings belong to the receiver of the EXCEPINFO.
    SysFreeString(info.bstrSource);
    SysFreeString(info.bstrDescription);
    SysFreeString(info.bstrHelpFile);
  }
  uint32_t context = 0;
  uint32_t line = 0;
  int32_t position = 0;
  // Position and source line are optional: when the engine cannot give them, their attributes are
  // left out and the error still stands.
  if (reported && SUCCEEDED(reported->GetSourcePosition(&context, &line, &position))) {
    error_->SetAttrNumber("scriptline", line);
    error_->SetAttrNumber("scriptpos", position);
  }
  BSTR source_line = nullptr;
  if (reported && SUCCEEDED(reported->GetSourceLineText(&source_line))) {
    error_->SetAttr("scriptsrc", BstrToSystemText(source_line).c_str());
    SysFreeString(source_line);
  }
  return S_OK;
}

HRESULT GScriptSite::OnEnterScript() {
  TraceScope trace("GScriptSite::OnEnterScript");
  return S_OK;
}

HRESULT GScriptSite::OnLeaveScript() {
  TraceScope trace("GScriptSite::OnLeaveScript");
  return S_OK;
}

// Polled by the engine while a script runs; S_FALSE stops it. The stop reason is kept so that
// further polls give the same answer and OnScriptError can use it as the description. An abort is
// tested before the time limit and so wins when both apply.
HRESULT GScriptSite::QueryContinue() {
  if (!stop_reason_.IsEmpty()) return S_FALSE;
  if (request_.IsAborted()) {
    stop_reason_ = "The script was stopped: its request was aborted.";
  } else {
    const uint64_t deadline = request_object_->GetDeadline();
    // The deadline itself is already too late: at 35000, a poll at 34999 goes on and one at 35000
    // stops.
    if (deadline == 0 || platform::CurrentClock().MonotonicMs() < deadline) return S_OK;
    stop_reason_ = GStr::Format("The script was stopped: it reached its time limit of %d seconds (script_time_limit).",
                                time_limit_seconds_);
  }
  return S_FALSE;
}
