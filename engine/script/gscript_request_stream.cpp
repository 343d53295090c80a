// The IStream side of the request object: what a stylesheet processor
// writes lands in the response.
#include "engine/core/request/ghttp_request.h"
#include "engine/foundation/errors/glog.h"
#include "engine/script/gscript_request.h"

// Sends the bytes as they come, while the BSTR overload first converts its text to the system code
// page. A refused write still answers S_OK; the caller sees it in written, which is 0 then. It is
// zeroed up front so that an engine error leaves 0 too.
HRESULT GScriptRequest::Write(const void* buffer, uint32_t count, uint32_t* written) {
  if (written) *written = 0;
  return Guard([&] {
    const bool sent = request_.Write(static_cast<const char*>(buffer), static_cast<int>(count));
    if (written) *written = sent ? count : 0;
    return S_OK;
  });
}

// The flags are ignored: a commit is a flush of the response.
HRESULT GScriptRequest::Commit(uint32_t) {
  return Guard([&] {
    request_.Flush(false, false);
    return S_OK;
  });
}

// The log line names the method, which shows what a stylesheet processor asked for. Output
// arguments are left untouched.
HRESULT GScriptRequest::Unimplemented(const char* method) {
  GLog::AppendError(GStr::Format("unimplemented method GScriptRequest::%s called", method));
  return E_NOTIMPL;
}

HRESULT GScriptRequest::Read(void*, uint32_t, uint32_t*) { return Unimplemented("Read"); }
HRESULT GScriptRequest::Seek(int64_t, uint32_t, uint64_t*) { return Unimplemented("Seek"); }
HRESULT GScriptRequest::SetSize(uint64_t) { return Unimplemented("SetSize"); }
HRESULT GScriptRequest::CopyTo(IStream*, uint64_t, uint64_t*, uint64_t*) { return Unimplemented("CopyTo"); }
HRESULT GScriptRequest::Revert() { return Unimplemented("Revert"); }
HRESULT GScriptRequest::LockRegion(uint64_t, uint64_t, uint32_t) { return Unimplemented("LockRegion"); }
HRESULT GScriptRequest::UnlockRegion(uint64_t, uint64_t, uint32_t) { return Unimplemented("UnlockRegion"); }
HRESULT GScriptRequest::Stat(STATSTG*, uint32_t) { return Unimplemented("Stat"); }
HRESULT GScriptRequest::Clone(IStream**) { return Unimplemented("Clone"); }
