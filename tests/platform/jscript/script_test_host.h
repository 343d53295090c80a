// A host for the engine's tests: a site that records what the engine
// reports and answers the named item "Host", an automation object with
// Write (appends to `output`), Echo (answers its argument, and keeps it in
// `last`), Fail (DISP_E_EXCEPTION with code word 7) and the property Count.
// The site's interrupt poll answers S_FALSE from the `stop_after`-th
// question on (0: never).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/com/active_script.h"
#include "platform/com/dispatch_table.h"
#include "platform/com/type_library.h"

namespace script_test {

// IHost is the first and only type, so it has index 0 in GetTypeInfo. The two Count entries share
// member id 4 and are told apart by the invoke flags.
constexpr const char* kHostLibrary = R"(library HostLib {5A1E0000-0000-4000-8000-0000000000D0} 1.0
interface IHost {5A1E0000-0000-4000-8000-0000000000D1} dispatch
  method 1 void Write(BSTR text)
  method 2 VARIANT Echo(VARIANT value)
  method 3 void Fail()
  propget 4 long Count()
  propput 4 void Count(long value)
end
)";

// The automation object behind the item "Host". Names and calls go to the dispatch table, which
// finds the bound lambda and passes it the object as `self`.
class HostObject : public RefCounted<IDispatch> {
 public:
  HostObject() {
    ComPtr<ITypeLib> library;
    LoadTypeLibFromText(kHostLibrary, library.Receive());
    library->GetTypeInfo(0, info_.Receive());
    // The table is given a bare pointer to the type information. info_ is declared before table_,
    // so it is set up first and released last.
    table_ = std::make_unique<DispatchTable>(info_.get());
    table_->Bind("Write", INVOKE_FUNC, [](void* self, std::vector<VARIANT>& args, VARIANT&, EXCEPINFO*) {
      auto& host = *static_cast<HostObject*>(self);
      // A null BSTR is a valid empty string, so a substitute pointer stands in and SysStringLen
      // gives 0. Taking the length from the BSTR also keeps NUL characters inside the text.
      host.output.append(args[0].bstrVal ? args[0].bstrVal : u"", SysStringLen(args[0].bstrVal));
      return S_OK;
    });
    table_->Bind("Echo", INVOKE_FUNC, [](void* self, std::vector<VARIANT>& args, VARIANT& result, EXCEPINFO*) {
      auto& host = *static_cast<HostObject*>(self);
      VariantClear(&host.last);
      // VariantCopy duplicates strings, so `last` and the result each own their text and can be
      // cleared separately.
      VariantCopy(&host.last, &args[0]);
      return VariantCopy(&result, &args[0]);
    });
    table_->Bind("Fail", INVOKE_FUNC, [](void*, std::vector<VARIANT>&, VARIANT&, EXCEPINFO* exception) {
      exception->wCode = 7;
      // The strings pass to whoever receives the EXCEPINFO, who has to free them.
      exception->bstrSource = SysAllocString(u"Host");
      exception->bstrDescription = SysAllocString(u"the host failed");
      return DISP_E_EXCEPTION;
    });
    table_->Bind("Count", INVOKE_PROPERTYGET, [](void* self, std::vector<VARIANT>&, VARIANT& result, EXCEPINFO*) {
      result.vt = VT_I4;
      // The getter sets the type together with the value; without VT_I4 the caller could not tell
      // that lVal is the valid field.
      result.lVal = static_cast<HostObject*>(self)->count;
      return S_OK;
    });
    table_->Bind("Count", INVOKE_PROPERTYPUT, [](void* self, std::vector<VARIANT>& args, VARIANT&, EXCEPINFO*) {
      // Reads lVal without looking at the type, so the argument has to arrive as the long that the
      // library text declares.
      static_cast<HostObject*>(self)->count = args[0].lVal;
      return S_OK;
    });
    // Has to happen before the first Echo or the destructor, as VariantClear acts on the type
    // field and must not find a random one.
    VariantInit(&last);
  }
  ~HostObject() override { VariantClear(&last); }

  HRESULT QueryInterface(const IID& iid, void** object) override {
    if (iid == IID_IUnknown || iid == IID_IDispatch) {
      // The caller gets a reference of its own and has to release it.
      AddRef();
      *object = static_cast<IDispatch*>(this);
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  HRESULT GetTypeInfoCount(uint32_t* count) override {
    *count = 1;
    return S_OK;
  }
  HRESULT GetTypeInfo(uint32_t, LCID, ITypeInfo** info) override {
    // The same rule as in QueryInterface: the pointer handed out carries a reference for the
    // caller.
    info_->AddRef();
    *info = info_.get();
    return S_OK;
  }
  HRESULT GetIDsOfNames(const IID&, const char16_t* const* names, uint32_t count, LCID, DISPID* ids) override {
    return table_->GetIDsOfNames(names, count, ids);
  }
  HRESULT Invoke(DISPID member, const IID&, LCID, uint16_t flags, DISPPARAMS* params, VARIANT* result,
                 EXCEPINFO* exception, uint32_t* arg_error) override {
    // Passes `this` as a HostObject, the type to which the bound lambdas cast it back; a pointer
    // to one of its bases would not be a valid substitute.
    return table_->Invoke(this, member, flags, params, result, exception, arg_error);
  }

  std::u16string output;
  VARIANT last;
  int32_t count = 0;

 private:
  ComPtr<ITypeInfo> info_;
  std::unique_ptr<DispatchTable> table_;
};

// One error as copied out of IActiveScriptError. The strings are copies, so a test can read them
// after the error object is gone.
struct ReportedError {
  uint16_t code_word;
  SCODE scode;
  std::u16string source;
  std::u16string description;
  uint32_t line;
  int32_t position;
  std::u16string line_text;
};

// The site lives on the test's stack or in its fixture, so its reference counts are constants and
// nothing deletes it. It must outlive the engine that points to it.
class TestSite : public IActiveScriptSite, public IActiveScriptSiteInterruptPoll {
 public:
  // Holds the reference that comes with the new object, and the destructor gives it back. An
  // engine with references of its own can keep the object longer.
  TestSite() : host(new HostObject) {}
  ~TestSite() { host->Release(); }

  HRESULT QueryInterface(const IID& iid, void** object) override {
    // Both bases derive from IUnknown, so one has to be chosen for it; using the same one each
    // time keeps the object's identity. The casts matter because the two bases have different
    // addresses.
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
  uint32_t AddRef() override { return 2; }
  uint32_t Release() override { return 1; }

  HRESULT GetLCID(LCID*) override { return E_NOTIMPL; }
  HRESULT GetItemInfo(const char16_t* name, uint32_t mask, IUnknown** item, ITypeInfo** info) override {
    if (std::u16string(name) != u"Host") return TYPE_E_ELEMENTNOTFOUND;
    // The mask says which of the two pointers the engine wants; the other is left untouched and
    // may not be valid to write to. Each pointer handed out carries its own reference.
    if (mask & SCRIPTINFO_IUNKNOWN) host->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(item));
    if (mask & SCRIPTINFO_ITYPEINFO) host->GetTypeInfo(0, 0, info);
    return S_OK;
  }
  HRESULT GetDocVersionString(BSTR*) override { return E_NOTIMPL; }
  HRESULT OnScriptTerminate(const VARIANT*, const EXCEPINFO*) override { return S_OK; }
  HRESULT OnStateChange(SCRIPTSTATE state) override {
    states.push_back(state);
    return S_OK;
  }
  HRESULT OnScriptError(IActiveScriptError* error) override {
    // Zeroed at the start, so fields that the engine does not fill read as 0 in the tests.
    ReportedError reported{};
    EXCEPINFO info{};
    error->GetExceptionInfo(&info);
    reported.code_word = info.wCode;
    reported.scode = info.scode;
    // A string cannot be built from a null pointer, and a null BSTR means empty.
    reported.source = info.bstrSource ? info.bstrSource : u"";
    reported.description = info.bstrDescription ? info.bstrDescription : u"";
    // The getter's strings belong to this method, and they are freed only after the copies above
    // were made.
    SysFreeString(info.bstrSource);
    SysFreeString(info.bstrDescription);
    uint32_t context = 0;
    error->GetSourcePosition(&context, &reported.line, &reported.position);
    // Stays null if no line text is given, which is recorded as an empty text; SysFreeString
    // accepts null.
    BSTR line = nullptr;
    error->GetSourceLineText(&line);
    reported.line_text = line ? line : u"";
    SysFreeString(line);
    errors.push_back(reported);
    return S_OK;
  }
  HRESULT OnEnterScript() override { return S_OK; }
  HRESULT OnLeaveScript() override { return S_OK; }

  HRESULT QueryContinue() override {
    // Counts over the life of the site, so a test that wants a fresh limit sets it back to 0.
    ++questions;
    return stop_after > 0 && questions >= stop_after ? S_FALSE : S_OK;
  }

  // Tests read the output, count and last value straight from here, with no call through the
  // engine.
  HostObject* host;
  std::vector<ReportedError> errors;
  std::vector<SCRIPTSTATE> states;
  int questions = 0;
  int stop_after = 0;
};

}  // namespace script_test
