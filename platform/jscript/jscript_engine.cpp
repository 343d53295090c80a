/*
 * Runs script text for a host through the Active Scripting interfaces, with a Duktape heap behind
 * them. The host sets a site, calls InitNew, adds named items and parses text; ParseScriptText
 * leaves each compiled function on the heap's value stack, and RunPending calls them in order once
 * the engine is started. A block's index in pending_ is also its stack slot, so the steps in
 * between have to leave the stack balanced. Duktape work goes through ScriptHeap::Guarded with a
 * small job struct, and script errors become ScriptErrorFacts that Report hands to the site.
 */
#include "platform/jscript/jscript_engine.h"

#include <mutex>

#include "platform/com/class_table.h"
#include "platform/jscript/script_dispatch.h"
#include "platform/jscript/script_error.h"
#include "platform/jscript/script_heap.h"
#include "platform/jscript/script_values.h"

namespace {

constexpr char16_t kCompileSource[] = u"JScript compilation error";
constexpr char16_t kRuntimeSource[] = u"JScript runtime error";

std::u16string ToUtf16(const std::string& text) { return ScriptTextToUtf16(text); }

// String(value), leaving the value as it is.
std::u16string TextOf(duk_context* context, duk_idx_t index) {
  // duk_safe_to_string converts its slot in place, hence the copy; it also answers with some text
  // when the value's own toString throws.
  duk_dup(context, index);
  std::u16string text = ToUtf16(duk_safe_to_string(context, -1));
  duk_pop(context);
  return text;
}

// The facts of the error value at the stack's top, read inside a protected
// call (its getters may throw).
struct ErrorReading {
  bool compiling;
  bool stopped;
  const JScriptEngine::Block* block;
  ScriptErrorFacts facts;
};

duk_ret_t ReadError(duk_context* context, void* argument) {
  auto& reading = *static_cast<ErrorReading*>(argument);
  ScriptErrorFacts& facts = reading.facts;
  const duk_idx_t error = duk_normalize_index(context, -1);
  CalleeException callee;
  // The stop is checked first because a stopped script also leaves an ordinary error on the stack,
  // which the branches below would report as the script's own failure.
  if (reading.stopped) {
    facts.scode = E_ABORT;
    facts.source = kRuntimeSource;
    facts.description = u"The script was stopped by its host.";
  } else if (ScriptErrorInfoOf(context, error, callee)) {
    facts.code_word = callee.code_word;
    facts.scode = callee.scode;
    facts.source = ToUtf16(callee.source);
    facts.description = ToUtf16(callee.description);
  } else if (duk_is_error(context, error)) {
    switch (duk_get_error_code(context, error)) {
      case DUK_ERR_SYNTAX_ERROR: facts.scode = kJScriptSyntaxError; break;
      case DUK_ERR_REFERENCE_ERROR: facts.scode = kJScriptUndefined; break;
      case DUK_ERR_TYPE_ERROR: facts.scode = kJScriptNoSuchMember; break;
      default: facts.scode = kJScriptUncaught; break;
    }
    facts.source = reading.compiling ? kCompileSource : kRuntimeSource;
    facts.description = TextOf(context, error);
  } else {
    facts.scode = kJScriptUncaught;
    facts.source = kRuntimeSource;
    // A thrown plain value lands here: throw "x" is reported as "Exception thrown and not caught:
    // x".
    facts.description = u"Exception thrown and not caught: " + TextOf(context, error);
  }
  uint32_t line_in_block = 0;
  if (duk_is_object(context, error)) {
    duk_get_prop_string(context, error, "lineNumber");
    const double line_number = duk_get_number_default(context, -1, 0);
    duk_pop(context);
    if (line_number >= 1) line_in_block = static_cast<uint32_t>(line_number) - 1;
  }
  facts.line = reading.block->starting_line + line_in_block;
  facts.line_text = LineOfText(reading.block->text, line_in_block);
  return 0;
}

// Compiles the text; leaves the function, or the error, on the stack's top.
struct Compiling {
  const std::string* source;
  bool failed;
};
void Compile(duk_context* context, void* argument) {
  auto& job = *static_cast<Compiling*>(argument);
  // The compile takes this file name off the stack, so one value, the function or the error, is
  // left in its place.
  duk_push_string(context, "script");
  job.failed = duk_pcompile_lstring_filename(context, 0, job.source->data(), job.source->size()) != 0;
}

// Runs the function at `index`; on failure leaves the error on the top,
// else nothing.
struct Running {
  duk_idx_t index;
  bool failed;
};
void Run(duk_context* context, void* argument) {
  auto& job = *static_cast<Running*>(argument);
  // Calling a copy keeps the function in its slot, so the later blocks keep their indexes; the
  // call replaces the copy with the result or the error.
  duk_dup(context, job.index);
  job.failed = duk_pcall(context, 0) != DUK_EXEC_SUCCESS;
  if (!job.failed) duk_pop(context);
}

void ReadAndDropError(duk_context* context, void* argument) {
  auto& reading = *static_cast<ErrorReading*>(argument);
  // Set before the read, since a throwing getter can cut ReadError short, and the fields it has
  // not reached then keep these values.
  reading.facts.scode = kJScriptUncaught;
  reading.facts.source = kRuntimeSource;
  reading.facts.description = u"An error the engine could not read.";
  // Consumes the error; when it cannot be read, the facts say only that
  // there was one.
  duk_safe_call(context, ReadError, &reading, 1, 0);
}

void SetTop(duk_context* context, void* argument) {
  duk_set_top(context, *static_cast<duk_idx_t*>(argument));
}

struct Binding {
  IDispatch* dispatch;
  const std::vector<ScriptMember>* members;
  const std::string* name;
  uint32_t flags;
};
void Bind(duk_context* context, void* argument) {
  auto& job = *static_cast<Binding*>(argument);
  duk_push_global_object(context);
  PushDispatchWrapper(context, job.dispatch, *job.members);
  // Done while the wrapper is still on the stack, since the put below consumes it. The member
  // functions hold the wrapper themselves, so an item that is not visible lives on through its
  // global members.
  if (job.flags & SCRIPTITEM_GLOBALMEMBERS) DefineMembersOn(context, -2, -1);
  if (job.flags & SCRIPTITEM_ISVISIBLE) {
    duk_put_prop_lstring(context, -2, job.name->data(), job.name->size());
  } else {
    duk_pop(context);
  }
  duk_pop(context);
}

}  // namespace

JScriptEngine::JScriptEngine(size_t memory_cap) : memory_cap_(memory_cap) {}
JScriptEngine::~JScriptEngine() = default;

HRESULT JScriptEngine::QueryInterface(const IID& iid, void** object) {
  if (!object) return E_POINTER;
  // IUnknown gets the same pointer as IActiveScript, because COM tells objects apart by their
  // IUnknown pointer and this class has two bases that could supply one.
  if (iid == IID_IUnknown || iid == IID_IActiveScript) {
    *object = static_cast<IActiveScript*>(this);
  } else if (iid == IID_IActiveScriptParse) {
    *object = static_cast<IActiveScriptParse*>(this);
  } else {
    *object = nullptr;
    return E_NOINTERFACE;
  }
  AddRef();
  return S_OK;
}

uint32_t JScriptEngine::AddRef() { return ++references_; }

uint32_t JScriptEngine::Release() {
  const uint32_t left = --references_;
  if (left == 0) delete this;
  return left;
}

HRESULT JScriptEngine::SetScriptSite(IActiveScriptSite* site) {
  if (!site) return E_POINTER;
  if (state_ == SCRIPTSTATE_CLOSED) return E_UNEXPECTED;
  if (site_) return E_UNEXPECTED;  // a site is set once
  site_ = ComPtr<IActiveScriptSite>(site);
  if (FAILED(site->QueryInterface(IID_IActiveScriptSiteInterruptPoll, reinterpret_cast<void**>(poll_.Receive())))) {
    poll_.Reset();
  }
  return S_OK;
}

HRESULT JScriptEngine::GetScriptSite(const IID& iid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (!site_) return S_FALSE;
  return site_->QueryInterface(iid, object);
}

HRESULT JScriptEngine::InitNew() {
  if (state_ != SCRIPTSTATE_UNINITIALIZED) return E_UNEXPECTED;
  const HRESULT hr = NewHeap();
  if (SUCCEEDED(hr)) ChangeState(SCRIPTSTATE_INITIALIZED);
  return hr;
}

HRESULT JScriptEngine::NewHeap() {
  // Compiled blocks and bound globals live in the old heap, so the waiting list and the bound flag
  // are reset with it. items_ stays, and the next start binds it again.
  heap_.reset();
  pending_.clear();
  items_bound_ = false;
  heap_ = std::make_unique<ScriptHeap>(memory_cap_);
  if (!heap_->IsUsable()) return E_OUTOFMEMORY;
  IActiveScriptSiteInterruptPoll* poll = poll_.get();
  // The probe holds a bare pointer, so poll_ has to outlive the heap. It is attached only here, so
  // the site must be set before InitNew for the first heap to be polled.
  if (poll) heap_->SetStopProbe([poll] { return poll->QueryContinue() == S_FALSE; });
  return S_OK;
}

HRESULT JScriptEngine::AddNamedItem(const char16_t* name, uint32_t flags) {
  if (!name) return E_POINTER;
  if (state_ == SCRIPTSTATE_UNINITIALIZED || state_ == SCRIPTSTATE_CLOSED) return E_UNEXPECTED;
  items_.push_back({name, flags});
  if (state_ == SCRIPTSTATE_STARTED) {
    // Clearing the flag makes BindItems go through the whole list, so the earlier items are asked
    // of the site again and get new wrappers.
    items_bound_ = false;
    return BindItems();
  }
  return S_OK;
}

HRESULT JScriptEngine::ParseScriptText(const char16_t* code, const char16_t*, IUnknown*, const char16_t*, uint64_t,
                                       uint32_t starting_line, uint32_t, VARIANT* result, EXCEPINFO* exception) {
  // Both outputs are only cleared: Run drops a block's value, and errors go to the site instead.
  if (result) VariantInit(result);
  if (exception) *exception = EXCEPINFO{};
  if (state_ == SCRIPTSTATE_UNINITIALIZED || state_ == SCRIPTSTATE_CLOSED || !heap_ || !heap_->IsUsable()) {
    return E_UNEXPECTED;
  }
  Block block{code ? code : u"", starting_line};
  const std::string source = Utf16ToScriptText(block.text);
  Compiling compiling{&source, false};
  if (!heap_->Guarded(Compile, &compiling)) return E_UNEXPECTED;
  if (compiling.failed) {
    ErrorReading reading{true, false, &block, {}};
    // The failed compile left its error where a function would be, and it must go: with two blocks
    // waiting in slots 0 and 1, an error left in slot 2 would put the next function in slot 3
    // while its index is 2.
    if (!heap_->Guarded(ReadAndDropError, &reading)) return E_UNEXPECTED;
    Report(std::move(reading.facts));
    return SCRIPT_E_REPORTED;
  }
  // The compiled code stays on the value stack, one slot per waiting block.
  pending_.push_back(std::move(block));
  if (state_ == SCRIPTSTATE_STARTED) return RunPending();
  return S_OK;
}

HRESULT JScriptEngine::SetScriptState(SCRIPTSTATE state) {
  if (state_ == SCRIPTSTATE_UNINITIALIZED || state_ == SCRIPTSTATE_CLOSED) return E_UNEXPECTED;
  switch (state) {
    case SCRIPTSTATE_INITIALIZED: {
      const HRESULT hr = NewHeap();
      if (FAILED(hr)) return hr;
      ChangeState(SCRIPTSTATE_INITIALIZED);
      return S_OK;
    }
    case SCRIPTSTATE_STARTED:
    case SCRIPTSTATE_CONNECTED: {
      if (!heap_ || !heap_->IsUsable()) return E_UNEXPECTED;
      // Binding comes before the state change, so a failed item leaves the old state and the
      // parsed blocks in place.
      const HRESULT bound = BindItems();
      if (FAILED(bound)) return bound;
      ChangeState(state);
      return RunPending();
    }
    default:
      return E_INVALIDARG;
  }
}

HRESULT JScriptEngine::GetScriptState(SCRIPTSTATE* state) {
  if (!state) return E_POINTER;
  *state = state_;
  return S_OK;
}

HRESULT JScriptEngine::Close() {
  if (state_ == SCRIPTSTATE_CLOSED) return S_OK;
  // The heap goes before poll_, which its probe points to. The site is let go last, so that
  // ChangeState can still tell it of the closing.
  heap_.reset();
  pending_.clear();
  items_.clear();
  ChangeState(SCRIPTSTATE_CLOSED);
  poll_.Reset();
  site_.Reset();
  return S_OK;
}

HRESULT JScriptEngine::BindItems() {
  if (items_bound_) return S_OK;
  if (!site_) return E_UNEXPECTED;
  for (const NamedItem& item : items_) {
    ComPtr<IUnknown> unknown;
    ComPtr<ITypeInfo> info;
    HRESULT hr = site_->GetItemInfo(item.name.c_str(), SCRIPTINFO_IUNKNOWN | SCRIPTINFO_ITYPEINFO, unknown.Receive(),
                                    info.Receive());
    if (FAILED(hr)) return hr;
    ComPtr<IDispatch> dispatch;
    if (!unknown || FAILED(unknown->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(dispatch.Receive())))) {
      return E_NOINTERFACE;
    }
    // When the site gives no type information the object is asked for its own; with neither,
    // ListScriptMembers returns an empty list and the wrapper has no members.
    if (!info && FAILED(dispatch->GetTypeInfo(0, 0, info.Receive()))) info.Reset();
    const std::vector<ScriptMember> members = ListScriptMembers(info.get());
    const std::string name = Utf16ToScriptText(item.name);
    Binding binding{dispatch.get(), &members, &name, item.flags};
    if (!heap_->Guarded(Bind, &binding)) return E_UNEXPECTED;
  }
  items_bound_ = true;
  return S_OK;
}

HRESULT JScriptEngine::RunPending() {
  const std::vector<Block> blocks = std::move(pending_);
  pending_.clear();
  HRESULT outcome = S_OK;
  for (size_t i = 0; i < blocks.size(); ++i) {
    Running running{static_cast<duk_idx_t>(i), false};
    if (!heap_->Guarded(Run, &running)) {
      outcome = E_UNEXPECTED;
      break;
    }
    if (running.failed) {
      ErrorReading reading{false, heap_->WasStopped(), &blocks[i], {}};
      if (!heap_->Guarded(ReadAndDropError, &reading)) {
        outcome = E_UNEXPECTED;
        break;
      }
      Report(std::move(reading.facts));
      break;  // the blocks after a failed one do not run
    }
  }
  // Empties the stack, functions that did not run included, so that the next compiled block lands
  // in slot 0 to match the emptied pending_.
  duk_idx_t empty = 0;
  if (heap_->IsUsable()) heap_->Guarded(SetTop, &empty);
  return outcome;
}

void JScriptEngine::Report(ScriptErrorFacts facts) {
  if (!site_) return;
  ComPtr<ScriptError> error = ComPtr<ScriptError>::Attach(new ScriptError(std::move(facts)));
  site_->OnScriptError(error.get());
}

void JScriptEngine::ChangeState(SCRIPTSTATE state) {
  state_ = state;
  if (site_) site_->OnStateChange(state);
}

void RegisterJScriptEngine(size_t memory_cap) {
  static std::once_flag once;
  // The first caller's cap is the one the factory keeps; a later call with another cap changes
  // nothing.
  std::call_once(once, [memory_cap] {
    auto factory = [memory_cap](const IID& iid, void** object) -> HRESULT {
      if (!object) return E_POINTER;
      *object = nullptr;
      auto* engine = new (std::nothrow) JScriptEngine(memory_cap);
      if (!engine) return E_OUTOFMEMORY;
      const HRESULT hr = engine->QueryInterface(iid, object);
      // The engine starts with one reference and QueryInterface adds the caller's. Dropping the
      // first leaves the caller as sole owner, or deletes the engine when the interface is not
      // supported.
      engine->Release();
      return hr;
    };
    RegisterComClass({CLSID_JScript, "JScript", factory});
    RegisterComClass({CLSID_JavaScript, "JavaScript", factory});
  });
}
