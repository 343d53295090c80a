/*
 * Maps names of the "request" scope to facts of one request, computed at each read. GetVariable
 * lowers the name and passes it to RequestFact, where null stands for an unknown name, so a known
 * fact without a value is an undefined or empty item. SetVariable accepts just a few names and
 * hands their values to the request, keeping nothing in the scope itself.
 */
#include "engine/core/request_scopes/greq_scope.h"

#include <string>

#include "engine/core/global/gglobal.h"
#include "engine/core/request/ghttp_request.h"
#include "engine/core/request_scopes/fact_items.h"
#include "engine/core/request_scopes/lower_name.h"
#include "engine/core/thread/gthread.h"
#include "engine/foundation/time/gdatetime.h"
#include "engine/foundation/time/http_date.h"
#include "engine/values/scopes/scope_errors.h"

namespace {

refptr<ZenItem> Text(const GStr& text) { return new ZenItem(text.c_str()); }
refptr<ZenItem> Number(double value) { return new ZenItem(value, 0); }

refptr<ZenItem> IfModifiedSince(GHttpRequest& request) {
  GStr header;
  if (!request.GetHeader("If-Modified-Since", header)) return new ZenItem();
  const int64_t time = ParseHttpDate(header.c_str());
  // A result of 0 or less counts as no date, so such a header reads like a missing one.
  if (time <= 0) return new ZenItem();
  GDateTime date;
  date.SetTime(time);
  return new ZenItem(date);
}

refptr<ZenItem> Location(GHttpRequest& request) {
  GStr file;
  int32_t line = 0;
  if (!request.GetPageLocation(file, line)) return new ZenItem();
  return Text(GStr::Format("%s:%d", file.c_str(), line));
}

refptr<ZenItem> ThreadId() {
  GGlobal* global = GGlobal::Current();
  GThread* thread = global ? global->GetThread(false) : nullptr;
  // Upper-case hexadecimal without a prefix: thread 4660 reads "1234", and no thread reads "0".
  return Text(GStr::Format("%lX", thread ? thread->GetThreadId() : 0UL));
}

// The fact `name` of the request; null for a name the scope does not know.
refptr<ZenItem> RequestFact(GHttpRequest& request, const std::string& name) {
  // May be null, so each fact that uses it has its own fallback: id 0, groups "0" and an undefined
  // user name.
  refptr<IdentityNode> identity = request.GetIdentity();
  if (name == "status") return Number(request.GetOutput().GetStatusCode());
  if (name == "script") return Text(request.GetScriptName());
  if (name == "url") return Text(request.GetURL(true));
  if (name == "remote_host") return TextOrUndef(request.GetClientAddress());
  if (name == "path") return TextOrUndef(request.GetPathInfo());
  if (name == "path_info") return Text(request.GetPagePathInfo());
  if (name == "filepath") return TextOrUndef(request.GetFilePath());
  if (name == "location") return Location(request);
  if (name == "querystring") return TextOrUndef(request.GetQuery());
  if (name == "method") return Text(request.GetMethod());
  if (name == "content_type") return TextOrUndef(request.GetContentType());
  if (name == "post_data") {
    // The body is fetched in a statement of its own, before its length is asked for. A null body
    // becomes "" so that the item gets a valid pointer, and the explicit length keeps bytes after
    // a NUL in the value.
    const char* body = request.GetPostData(false);
    return new ZenItem(static_cast<const void*>(body ? body : ""), static_cast<int>(request.GetPostDataLength()));
  }
  if (name == "post_data_length") return Number(request.GetPostDataLength());
  if (name == "post_data_read") return Number(request.GetPostDataRead());
  if (name == "errorlevel") return Number(request.GetErrorLevel());
  if (name == "id") return Number(request.GetSessionRequestNumber());
  if (name == "global_id") return Number(request.GetRequestNumber());
  if (name == "userid") return Number(identity ? identity->id : 0);
  if (name == "username") return TextOrUndef(identity ? identity->login : GStr());
  if (name == "rights") return TextOrUndef(request.GetRights());
  if (name == "groups") return Text(identity ? identity->GetGroupIDs(true) : GStr("0"));
  if (name == "language") return TextOrUndef(request.GetLanguage(nullptr));
  if (name == "charset_header") return TextOrUndef(request.GetCharset());
  if (name == "instance") {
    refptr<ZenItem> component = request.GetComponent();
    // Null must not be returned here, as GetVariable would take it for an unknown name.
    return component ? component : refptr<ZenItem>(new ZenItem());
  }
  if (name == "threadid") return ThreadId();
  if (name == "if_modified_since") return IfModifiedSince(request);
  return nullptr;
}

}  // namespace

GReqScope::GReqScope(GHttpRequest* request, bool strict, bool read_only)
    : GScope("request", nullptr, strict, read_only), request_(request) {}

refptr<ZenItem> GReqScope::GetVariable(const char* name, int strictness) {
  if (!request_) return nullptr;
  const std::string lower = LowerName(name);
  refptr<ZenItem> fact = RequestFact(*request_, lower);
  if (fact) return fact;
  // A negative strictness turns an unknown name into an undefined item; otherwise the read raises.
  if (strictness < 0) return new ZenItem();
  RaiseNoVariable(("request::" + lower).c_str());
}

bool GReqScope::SetVariable(const char* name, ZenItem* holder, bool force) {
  // This comes before the name is looked at, so an unforced write to a read-only scope raises even
  // for a name that would be refused below.
  if (IsReadOnly() && !force) RaiseReadOnlyScope(GetName());
  if (!request_) return false;
  const std::string lower = LowerName(name);
  // A null or undefined holder gives an empty text, which is then passed on like any other value.
  const char* text = holder && holder->GetType() != ZEN_UNDEF ? holder->GetString() : "";
  if (lower == "errorlevel") {
    request_->SetErrorLevel(holder ? static_cast<int32_t>(holder->GetNumber()) : 0);
  } else if (lower == "language") {
    // The same call serves the read in RequestFact, which passes null where a write passes the
    // text.
    request_->GetLanguage(text);
  } else if (lower == "charset_header" || lower == "charset") {
    // "charset" is known for writing only; reading it is an unknown name, while "charset_header"
    // works both ways.
    request_->SetCharsetHeader(GStr(text));
  } else {
    // Every other name, including facts that can be read such as "status", is refused by the
    // result without raising.
    return false;
  }
  return true;
}
