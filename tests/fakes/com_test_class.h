// The automation classes of the COM tests (test binaries only):
// "KTest.Object" answers the ITest interface of com_test_library.h through a
// hand-written Invoke that records every call's DISPPARAMS; "KTest.Bare"
// has no type information and knows the names "Echo" and "Fails" only.
// RegisterTestClasses registers both (once per process).
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "platform/com/class_table.h"
#include "platform/com/dispatch.h"
#include "platform/com/guid_text.h"
#include "platform/com/safe_array.h"
#include "platform/com/type_library.h"
#include "tests/fakes/com_test_library.h"

namespace com_test {

// What the last Invoke of any test object received: the member, the flags,
// the arguments as the caller laid them out (copies) and the named DISPIDs.
struct RecordedCall {
  DISPID member = DISPID_UNKNOWN;
  uint16_t flags = 0;
  // In the order of DISPPARAMS, last argument first: after a call with (1, 2, 3), args[0] holds 3.
  std::vector<VARIANT> args;
  std::vector<DISPID> named;
};

inline std::mutex& RecordLock() {
  static std::mutex lock;
  return lock;
}
// The stored arguments own their strings and arrays until the process ends.
struct RecordedCallStore : RecordedCall {
  ~RecordedCallStore() {
    for (VARIANT& arg : args) VariantClear(&arg);
  }
};
// Hands out the store without locking; Record and LastCall take RecordLock before they touch it.
inline RecordedCall& LastCallStore() {
  static RecordedCallStore call;
  return call;
}
// Whether Invoke records its calls: on, except where a benchmark measures
// what the engine itself costs (a real object records nothing).
inline std::atomic<bool>& Recording() {
  static std::atomic<bool> on{true};
  return on;
}
inline void Record(DISPID member, uint16_t flags, const DISPPARAMS& params) {
  // Tested before the lock, so a benchmark with recording off pays neither for the mutex nor for
  // the argument copies.
  if (!Recording().load(std::memory_order_relaxed)) return;
  std::lock_guard hold(RecordLock());
  RecordedCall& call = LastCallStore();
  // A VARIANT does not free what it holds, so the previous call's copies are cleared before assign
  // overwrites them.
  for (VARIANT& old : call.args) VariantClear(&old);
  call.args.assign(params.cArgs, VARIANT{});
  for (uint32_t i = 0; i < params.cArgs; ++i) {
    VariantInit(&call.args[i]);
    // A by-reference argument points into the caller's storage, which may be gone when a test
    // looks, so its pointer is not kept.
    if (!(params.rgvarg[i].vt & VT_BYREF)) VariantCopy(&call.args[i], &params.rgvarg[i]);
    else call.args[i].vt = params.rgvarg[i].vt;  // the tag is what tests look at
  }
  call.named.assign(params.rgdispidNamedArgs, params.rgdispidNamedArgs + params.cNamedArgs);
  call.member = member;
  call.flags = flags;
}
// A copy of the last call's member, flags, argument tags and named DISPIDs.
inline RecordedCall LastCall() {
  std::lock_guard hold(RecordLock());
  RecordedCall copy;
  copy.member = LastCallStore().member;
  copy.flags = LastCallStore().flags;
  copy.named = LastCallStore().named;
  for (const VARIANT& arg : LastCallStore().args) {
    VARIANT tag;
    VariantInit(&tag);
    tag.vt = arg.vt;
    // The store frees its strings, arrays and objects at the next recorded call, so their pointers
    // are zeroed in the copy; a number keeps its value. A test therefore has nothing to clear.
    tag.llVal = arg.vt == VT_BSTR || (arg.vt & VT_ARRAY) || arg.vt == VT_DISPATCH ? 0 : arg.llVal;
    copy.args.push_back(tag);
  }
  return copy;
}

inline int32_t IntArg(const DISPPARAMS& params, uint32_t position) {  // position counted from the first argument
  // Arguments arrive in reverse: with three of them, position 0 reads rgvarg[2]. The position must
  // be below cArgs, since the unsigned subtraction would wrap.
  const VARIANT& arg = params.rgvarg[params.cArgs - 1 - position];
  if (arg.vt == VT_I4 || arg.vt == VT_INT) return arg.lVal;
  if (arg.vt == VT_I2) return arg.iVal;
  if (arg.vt == VT_R8) return static_cast<int32_t>(arg.dblVal);
  return 0;  // omitted (VT_ERROR) and anything else
}

// Called back by the receiver of the exception when it wants the details. It clears its own
// pointer so that the filled structure no longer asks for a deferred fill.
inline HRESULT DeferredFill(EXCEPINFO* exception) {
  exception->bstrDescription = SysAllocString(u"deferred failure");
  exception->bstrSource = SysAllocString(u"KTest");
  exception->scode = E_FAIL;
  exception->pfnDeferredFillIn = nullptr;
  return S_OK;
}

// The type information decides how the object behaves: with it, names are looked up there and
// Invoke switches on the DISPID; without it, one name resolves by hand and every Invoke answers
// the argument count.
class TestObject : public RefCounted<IDispatch> {
 public:
  // `info` null: an object without type information ("KTest.Bare").
  explicit TestObject(ITypeInfo* info) : info_(info) {
    // This reference is held for the object's whole life and given back in the destructor.
    if (info_) info_->AddRef();
    name_ = SysAllocString(u"first");
  }
  ~TestObject() override {
    if (info_) info_->Release();
    if (peer_) peer_->Release();
    SysFreeString(name_);
  }

  HRESULT QueryInterface(const IID& iid, void** object) override {
    if (iid == IID_IUnknown || iid == IID_IDispatch) {
      AddRef();
      *object = static_cast<IDispatch*>(this);
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  HRESULT GetTypeInfoCount(uint32_t* count) override {
    *count = info_ ? 1 : 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(uint32_t, LCID, ITypeInfo** info) override {
    if (!info_) return E_NOTIMPL;
    info_->AddRef();
    *info = info_;
    return S_OK;
  }
  HRESULT GetIDsOfNames(const IID&, const char16_t* const* names, uint32_t count, LCID, DISPID* ids) override {
    // The type information resolves the whole array of names, a member with its parameters; the
    // branch below looks at names[0] only.
    if (info_) return info_->GetIDsOfNames(names, count, ids);
    std::u16string name = names[0];
    // Folds ASCII letters only, so "ECHO" and "Echo" both find DISPID 1.
    for (char16_t& c : name) c = c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c;
    if (name == u"echo") {
      ids[0] = 1;
      return S_OK;
    }
    // An error other than "unknown name", so that tests can tell a lookup that fails from a name
    // that does not exist.
    if (name == u"fails") return E_ACCESSDENIED;
    return DISP_E_UNKNOWNNAME;
  }

  HRESULT Invoke(DISPID member, const IID&, LCID, uint16_t flags, DISPPARAMS* params, VARIANT* result,
                 EXCEPINFO* exception, uint32_t*) override {
    // Recorded before the member runs, so calls that end in an error are kept too, and the record
    // shows the arguments as they were before case 4 changes them.
    Record(member, flags, *params);
    if (!info_) return Number(result, static_cast<int32_t>(params->cArgs));  // "Echo": the argument count
    switch (member) {
      case 100: return Number(result, 100);
      case 101: return Number(result, -1);
      // An omitted argument counts as 0, so (1, omitted, 3) gives 4, but its slot must be present
      // because IntArg does not check the count.
      case 1: return Number(result, IntArg(*params, 0) + IntArg(*params, 1) + IntArg(*params, 2));
      case 2: return Number(result, IntArg(*params, 0) + IntArg(*params, 1));
      case 3: return Number(result, static_cast<int32_t>(params->cArgs));
      case 4: {  // Swap([in, out] long* x, [out] BSTR* text): the slots are changed in place
        // With two arguments in reverse order, rgvarg[1] is the first one; an x of 4 becomes 40.
        VARIANT& x = params->rgvarg[1];
        x.lVal *= 10;
        // Releases what the slot held before the new string replaces it; the caller then owns that
        // string.
        VariantClear(&params->rgvarg[0]);
        params->rgvarg[0].vt = VT_BSTR;
        params->rgvarg[0].bstrVal = SysAllocString(u"swapped");
        return S_OK;
      }
      case 5: return Number(result, IntArg(*params, 0) * IntArg(*params, 0));
      case 6:
        // One DISPID serves both reading and writing, and the flags tell them apart. A put carries
        // the new value in rgvarg[0], which has to be a BSTR.
        if (flags & DISPATCH_PROPERTYPUT) {
          SysFreeString(name_);
          name_ = SysAllocString(params->rgvarg[0].bstrVal);
          return S_OK;
        }
        result->vt = VT_BSTR;
        // A fresh copy, because the caller frees its result while name_ stays with the object.
        result->bstrVal = SysAllocString(name_);
        return S_OK;
      case 7: return Dispatch(result, peer_);
      case 8: return Number(result, 3);
      case 13: return Number(result, 7);
      case 14: return Grid(result);
      case 15:
        result->vt = VT_CY;
        // VT_CY counts ten-thousandths, so this is 12.3456.
        result->cyVal.int64 = 123456;
        return S_OK;
      case 16:
        result->vt = VT_DECIMAL;
        result->decVal = DECIMAL{3, 0, 0, 12345};
        return S_OK;
      case 17:
        result->vt = VT_DATE;
        // Day 0 of the automation calendar, midnight on 30 December 1899.
        result->date = 0;
        return S_OK;
      case 18:
        result->vt = VT_I8;
        result->llVal = 1;
        return S_OK;
      case 19:
        result->vt = VT_BYREF | VT_I4;
        // The result points into this object, so it can be read only while the object lives.
        result->plVal = &referenced_;
        return S_OK;
      case 20:
        *exception = EXCEPINFO{};
        // IntArg gives 0 for a VT_BOOL, hence the separate test for a single true argument. A
        // non-zero number or true selects the deferred details; 0 or false fills them in at once.
        if (IntArg(*params, 0) != 0 || (params->cArgs == 1 && params->rgvarg[0].vt == VT_BOOL &&
                                        params->rgvarg[0].boolVal)) {
          exception->pfnDeferredFillIn = DeferredFill;
        } else {
          exception->wCode = 1001;
          exception->bstrDescription = SysAllocString(u"<b>bad</b> input");
        }
        return DISP_E_EXCEPTION;
      case 21: return DISP_E_TYPEMISMATCH;
      // Dispatch adds a reference, so the result keeps this object alive even after the caller
      // releases its own pointer.
      case 22: return Dispatch(result, this);
      case 23: return Number(result, IntArg(*params, 0) + IntArg(*params, 1));
      case 24:
        result->vt = VT_I2;
        result->iVal = params->rgvarg[0].iVal;
        return S_OK;
      // Tells a real object from a null one, which also arrives tagged VT_DISPATCH.
      case 25: return Number(result, params->rgvarg[0].vt == VT_DISPATCH && params->rgvarg[0].pdispVal ? 1 : 0);
      case 26: return Squares(params->rgvarg[0], result);
      case 0:
        result->vt = VT_BSTR;
        result->bstrVal = SysAllocString(u"KTest");
        return S_OK;
      default: return DISP_E_MEMBERNOTFOUND;
    }
  }

 private:
  static HRESULT Number(VARIANT* result, int32_t value) {
    // A caller that does not want the value may pass no result.
    if (result) {
      result->vt = VT_I4;
      result->lVal = value;
    }
    return S_OK;
  }
  static HRESULT Dispatch(VARIANT* result, IDispatch* object) {
    result->vt = VT_DISPATCH;
    result->pdispVal = object;
    // The result owns a reference that VariantClear will release. A null object is still a valid
    // answer, tagged VT_DISPATCH.
    if (object) object->AddRef();
    return S_OK;
  }
  // 2×3 of VT_I4 with lower bounds 1: element (i, j) is 10·i + j.
  static HRESULT Grid(VARIANT* result) {
    // Each bound is the element count followed by the lower bound: two rows and three columns,
    // both counted from 1.
    const SAFEARRAYBOUND bounds[2] = {{2, 1}, {3, 1}};
    SAFEARRAY* array = SafeArrayCreate(VT_I4, 2, bounds);
    for (int32_t i = 1; i <= 2; ++i) {
      for (int32_t j = 1; j <= 3; ++j) {
        const int32_t at[2] = {i, j};
        void* element = nullptr;
        // Asking for the address keeps the loop independent of the order in which the array stores
        // its elements; (2, 3) receives 23.
        SafeArrayPtrOfIndex(array, at, &element);
        *static_cast<int32_t*>(element) = 10 * i + j;
      }
    }
    result->vt = VT_ARRAY | VT_I4;
    result->parray = array;
    return S_OK;
  }
  // Takes a one-dimensional array and walks its data directly, so the input's lower bound plays no
  // part; the result starts at 0. {1, 2, 3} gives {1, 4, 9}, and an empty array gives an empty
  // one.
  static HRESULT Squares(const VARIANT& values, VARIANT* result) {
    if (values.vt != (VT_ARRAY | VT_I4)) return DISP_E_TYPEMISMATCH;
    const uint32_t count = values.parray->rgsabound[0].cElements;
    SAFEARRAY* array = SafeArrayCreateVector(VT_I4, 0, count);
    for (uint32_t i = 0; i < count; ++i) {
      const int32_t value = static_cast<int32_t*>(values.parray->pvData)[i];
      static_cast<int32_t*>(array->pvData)[i] = value * value;
    }
    result->vt = VT_ARRAY | VT_I4;
    result->parray = array;
    return S_OK;
  }

  ITypeInfo* info_;
  BSTR name_ = nullptr;
  IDispatch* peer_ = nullptr;
  int32_t referenced_ = 77;
};

inline GUID Guid(const char* text) {
  GUID guid{};
  ParseGuidText(text, guid);
  return guid;
}

// The test library, loaded once.
inline ITypeLib* TestLibrary() {
  // Initialised on first use, once even with several threads, and not released, so the pointer
  // stays usable until the process ends.
  static ITypeLib* library = [] {
    ITypeLib* loaded = nullptr;
    LoadTypeLibFromText(kLibraryText, &loaded);
    return loaded;
  }();
  return library;
}

inline ITypeInfo* TestInterface() {
  static ITypeInfo* info = [] {
    ITypeInfo* found = nullptr;
    TestLibrary()->GetTypeInfoOfGuid(Guid(kTestIid), &found);
    return found;
  }();
  return info;
}

inline HRESULT MakeObject(ITypeInfo* info, const IID& iid, void** object) {
  TestObject* made = new TestObject(info);
  const HRESULT result = made->QueryInterface(iid, object);
  // Drops the reference from creation: on success the caller's pointer alone keeps the object
  // alive, and when the interface is refused the object is destroyed here.
  made->Release();
  return result;
}

inline void RegisterTestClasses() {
  // The initialiser of a static runs once, so each test can call this without registering the
  // classes again.
  static const bool registered = [] {
    RegisterComClass({Guid(kClassId), "KTest.Object",
                      [](const IID& iid, void** object) { return MakeObject(TestInterface(), iid, object); }});
    // The null type information is what makes this class the bare one.
    RegisterComClass({Guid(kBareClassId), "KTest.Bare",
                      [](const IID& iid, void** object) { return MakeObject(nullptr, iid, object); }});
    return true;
  }();
  (void)registered;
}

}  // namespace com_test
