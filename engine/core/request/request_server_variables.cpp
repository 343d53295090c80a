// Server variables, the URL pieces and the application parameters of a
// request.
#include <cstdlib>
#include <utility>
#include <vector>

#include "engine/core/global/gglobal.h"
#include "engine/core/request/ghttp_request.h"
#include "engine/core/thread/gthread.h"
#include "engine/core/trace/gtrace_module.h"
#include "platform/base/last_error.h"

// Reads what a request says about itself from the host's control block and from the application's
// parameters. GetURL builds on GetScriptName, which prefers the request_script parameter and falls
// back to the host's URL variable. The GetParam family goes through ParamValue and the request's
// parameter cache. Script name and file path are kept once known.
bool GHttpRequest::GetServerVariable(const char* name, GStr& value) { return ReadServerVariable(name, value, nullptr); }

bool GHttpRequest::ReadServerVariable(const char* name, GStr& value, GTraceModule* trace) {
  if (!ecb_ || !ecb_->GetServerVariable) return false;
  // Most values fit the first buffer, which lives on the stack.
  char first[kServerVariableBuffer] = {};
  DWORD first_size = sizeof first;
  if (ecb_->GetServerVariable(ecb_->ConnID, const_cast<char*>(name), first, &first_size)) {
    first[sizeof first - 1] = '\0';
    value = GStr(first);
    return true;
  }
  // Only a host that asks for more room than the first buffer gets a second try; other errors end
  // the read without a value.
  if (platform::GetLastError() != HSE_ERROR_INSUFFICIENT_BUFFER || first_size <= sizeof first) return false;
  if (trace) trace->Printf("Reading %u bytes of %s", static_cast<unsigned>(first_size), name);
  std::vector<char> buffer(first_size);
  for (;;) {
    DWORD size = static_cast<DWORD>(buffer.size());
    if (ecb_->GetServerVariable(ecb_->ConnID, const_cast<char*>(name), buffer.data(), &size)) {
      // Overwrites the last byte, so the text ends inside the buffer even if the host left no
      // terminator.
      buffer.back() = '\0';
      value = GStr(buffer.data());
      return true;
    }
    // A host that asks for no more room than it had would loop for ever.
    if (platform::GetLastError() != HSE_ERROR_INSUFFICIENT_BUFFER || size <= buffer.size()) return false;
    if (trace) trace->Printf("Reading %u bytes of %s", static_cast<unsigned>(size), name);
    buffer.assign(size, '\0');
  }
}

GStr GHttpRequest::GetContentType() const { return GStr(ecb_ && ecb_->lpszContentType ? ecb_->lpszContentType : ""); }

const GStr& GHttpRequest::GetScriptName() {
  if (script_name_known_) return script_name_;
  refptr<ZenItem> script = ParamValue("request_script");
  if (script && script->GetType() != ZEN_UNDEF) {
    script_name_ = GStr(script->GetString());
  } else {
    GetServerVariable("URL", script_name_);
  }
  script_name_known_ = true;
  return script_name_;
}

// Script "/app", path "/a.zml" and query "x=1" give "/app/a.zml?x=1"; without a control block the
// result is empty.
GStr GHttpRequest::GetURL(bool with_query) {
  if (!ecb_) return GStr();
  GStr url = GetScriptName();
  url += path_info_;
  if (with_query && !query_.IsEmpty()) {
    url += "?";
    url += query_;
  }
  return url;
}

// Empty until the thread has a page part; the first one found fixes the path for the rest of the
// request.
const GStr& GHttpRequest::GetFilePath() {
  if (!file_path_known_ && thread_ && thread_->GetPagePart()) {
    file_path_ = thread_->GetPagePart()->GetModelName();
    file_path_known_ = true;
  }
  return file_path_;
}

// The catalogue is fetched on first use and kept. Before the application is initialised the result
// is null and nothing is stored, so a later call tries again.
refptr<ZenItem> GHttpRequest::ParamValue(const char* name) {
  if (!param_cache_.HasCatalogue()) {
    GGlobal* global = GGlobal::Current();
    if (!global || !global->IsInitialised()) return nullptr;
    refptr<GCParam> params = global->GetParams();
    if (!params) return nullptr;
    param_cache_.UseCatalogue(std::move(params));
  }
  return param_cache_.Get(name);
}

refptr<ZenItem> GHttpRequest::GetParam(const GStr& name) { return ParamValue(name.c_str()); }

GStr GHttpRequest::GetParam(const char* name) {
  refptr<ZenItem> value = ParamValue(name);
  return value ? GStr(value->GetString()) : GStr();
}

// A missing parameter and text that does not start with a number both give 0.
int32_t GHttpRequest::GetParamInt(const char* name) {
  const refptr<ZenItem> value = ParamValue(name);
  return value ? std::atoi(value->GetString()) : 0;
}
