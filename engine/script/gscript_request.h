// GScriptRequest: the request as an automation object, for the code the
// engine hands control to (script blocks through their site, stylesheets
// through their processor): IRequest (through IDispatch and its type
// information) and IStream on one object.
//
// - Lifetime: the request owns it (made on first use by
//   GHttpRequest::GetScriptRequest, deleted with the request). AddRef
//   answers 2 and Release 1 and neither counts.
// - Engine errors never leave a method as exceptions: the error becomes the
//   object's last error and the method answers E_FAIL; Invoke clears the
//   last error first and turns one that a failing call left into
//   DISP_E_EXCEPTION (source "GScriptRequest Runtime Error", the error's
//   text as the description, the failure's low word as the code word).
// - A script's time limit (SetDeadline) also cuts Sleep: a script cannot
//   sleep past it.
//
// Threads: the request's own only; callers call back synchronously.
#pragma once

#include <cstdint>
#include <memory>

#include "common/refptr.h"
#include "engine/core/request/request_script_object.h"
#include "engine/foundation/errors/gerrmsg.h"
#include "engine/foundation/errors/gfatalexc.h"
#include "engine/script/irequest.h"
#include "platform/com/stream.h"

class GHttpRequest;
class ZenItem;
struct RequestInterface;

class GScriptRequest : public IRequest, public IStream, public RequestScriptObject {
 public:
  explicit GScriptRequest(GHttpRequest& request) : request_(request) {}
  ~GScriptRequest() override;
  GScriptRequest(const GScriptRequest&) = delete;
  GScriptRequest& operator=(const GScriptRequest&) = delete;

  // The request's object (made on first use).
  static GScriptRequest* Of(GHttpRequest& request);

  // IUnknown, for both interfaces.
  HRESULT QueryInterface(const IID& iid, void** object) override;
  uint32_t AddRef() override { return 2; }
  uint32_t Release() override { return 1; }

  // IDispatch.
  HRESULT GetTypeInfoCount(uint32_t* count) override;
  HRESULT GetTypeInfo(uint32_t index, LCID lcid, ITypeInfo** info) override;
  HRESULT GetIDsOfNames(const IID& iid, const char16_t* const* names, uint32_t count, LCID lcid,
                        DISPID* ids) override;
  HRESULT Invoke(DISPID member, const IID& iid, LCID lcid, uint16_t flags, DISPPARAMS* params, VARIANT* result,
                 EXCEPINFO* exception, uint32_t* arg_error) override;

  // IRequest.
  HRESULT GetVariable(BSTR name, VARIANT* value) override;
  HRESULT SetVariable(BSTR name, VARIANT value, VARIANT_BOOL* done) override;
  HRESULT Write(BSTR text, VARIANT_BOOL* done) override;
  HRESULT Sleep(int32_t milliseconds, VARIANT_BOOL* done) override;
  HRESULT IsClientConnected(VARIANT_BOOL* connected) override;
  HRESULT Eval(BSTR expression, VARIANT* value) override;

  // IStream: Write and Commit work; the others log and answer E_NOTIMPL.
  HRESULT Read(void* buffer, uint32_t count, uint32_t* read) override;
  HRESULT Write(const void* buffer, uint32_t count, uint32_t* written) override;
  HRESULT Seek(int64_t move, uint32_t origin, uint64_t* position) override;
  HRESULT SetSize(uint64_t size) override;
  HRESULT CopyTo(IStream* target, uint64_t count, uint64_t* read, uint64_t* written) override;
  HRESULT Commit(uint32_t flags) override;
  HRESULT Revert() override;
  HRESULT LockRegion(uint64_t offset, uint64_t count, uint32_t type) override;
  HRESULT UnlockRegion(uint64_t offset, uint64_t count, uint32_t type) override;
  HRESULT Stat(STATSTG* stat, uint32_t flags) override;
  HRESULT Clone(IStream** copy) override;

  // The type information of IRequest, loaded on first use (C012 when the
  // library cannot be loaded).
  ITypeInfo* LoadTypeInfo();

  // The monotonic time (ms) the running script must end by; 0: none.
  void SetDeadline(uint64_t monotonic_ms) { deadline_ms_ = monotonic_ms; }
  uint64_t GetDeadline() const { return deadline_ms_; }
  // The error the last failing method left; null when none.
  const refptr<GErrMsg>& GetLastError() const { return last_error_; }

 private:
  // Runs `work`; an engine exception becomes the last error and E_FAIL.
  template <class Work>
  HRESULT Guard(Work work);
  // `item` as a VARIANT into `value`; W014 naming `name` when it has none.
  HRESULT ToVariant(const ZenItem& item, const char* name, VARIANT* value);
  HRESULT Unimplemented(const char* method);

  GHttpRequest& request_;
  const RequestInterface* interface_ = nullptr;
  refptr<GErrMsg> last_error_;
  uint64_t deadline_ms_ = 0;
};

template <class Work>
HRESULT GScriptRequest::Guard(Work work) {
  try {
    return work();
  } catch (GFatalExc* raised) {
    const std::unique_ptr<GFatalExc> owned(raised);
    last_error_ = owned->GetError();
    return E_FAIL;
  }
}
