// GComObjInstance: the object value of a live automation object, an
// IDispatch with its class. Property reads and writes and method calls find
// the member in the class's table, convert the arguments and results
// (com_variant.h) and call Invoke; objects of MSXML-flag classes are called
// inside the process-wide COM critical section, and nothing else is.
//
// Errors (GFuncExc*): S004 for a member that needs other arguments or a
// constant written to, S012 for a failed call, S013 and S015 for arguments,
// S014 for an exception of the object, W011 for a result that cannot become
// a value; W012 from the class's self-check, which runs around every access.
#pragma once

#include <mutex>

#include "engine/com/gcom_class.h"
#include "engine/values/model/zen_obj.h"
#include "platform/com/dispatch.h"

class ComCallArguments;

class GComObjInstance : public ZenObj {
 public:
  // Takes a reference to `object`; without a class, the object's own type
  // information gives one (a nameless class of its own when it has none).
  GComObjInstance(IDispatch* object, GComClass* klass);
  // Asks `object` for IDispatch; S010 with "name" "(unknown)" without one.
  GComObjInstance(IUnknown* object, GComClass* klass);
  ~GComObjInstance() override;

  GStr GetObjType() const override { return "COM"; }
  // The class's interface identifier (empty for a class without one).
  GStr GetName() const override;
  refptr<ZenItemData> GetProperty(const char* name) override;
  bool SetProperty(const char* name, const ZenItem& value) override;
  refptr<ZenItem> CallMethod(ZenItem& result, const char* method, const ZenItem& arguments) override;
  refptr<ZenItem> CallMethodPositional(ZenItem& result, const char* method,
                                       const PositionalArguments& arguments) override;
  // Same class object and same IDispatch.
  bool IsEqual(const ZenObj& other) const override;

  // A new reference to the interface, or null when the object lacks it.
  void* QueryInterface(const IID& iid);
  // The class, after its self-check.
  GComClass& GetClass();
  IDispatch* GetDispatch() const { return dispatch_; }

 private:
  void InitClass();
  // Either form of a method call.
  refptr<ZenItem> Call(const char* name, const ComCallArguments& arguments);
  // Invoke, inside the COM critical section for MSXML-flag classes.
  HRESULT CallInvoke(DISPID member, uint16_t flags, DISPPARAMS& params, VARIANT* result, EXCEPINFO& exception,
                     uint32_t* arg_error);
  [[noreturn]] void RaiseException(const char* name, EXCEPINFO& exception, const char* debug_text);
  [[noreturn]] void RaiseInvokeError(const GComMethod& method, HRESULT result);
  refptr<ZenItemData> ConvertResult(VARIANT& result);

  refptr<GComClass> class_;
  IDispatch* dispatch_ = nullptr;
};

// The process-wide, re-entrant COM critical section: around Invoke on
// MSXML-flag objects and around the MSXML functions' own calls.
std::recursive_mutex& ComCriticalSection();
