// The request's session and identity: the session cookie, Basic
// credentials and the "session" scope on the stack.
#include <cstring>
#include <mutex>

#include "engine/core/background/background_thread.h"
#include "engine/core/global/gglobal.h"
#include "engine/core/request/ghttp_request.h"
#include "engine/core/request/text/request_log_line.h"
#include "engine/core/session/session_manager.h"
#include "engine/core/session/session_token.h"
#include "engine/foundation/codecs/base64.h"
#include "engine/values/expand/reference_expansion.h"

namespace {

// Settles who is asking. InitSession tries the session cookie first; failing that it expires the
// cookie, tries Basic credentials, and at last makes a new session if there is still none.
// SetSession and SetIdentity switch them later and return the previous value, and RestoreSession
// can put a session back. session_, identity_ and the swap of the session scope are written under
// request_lock_.
constexpr char kExpiredDate[] = "Thu, 01 Jan 1970 00:00:00 GMT";
// Decoded Basic credentials of this size or more count as empty.
constexpr int kCredentialsBuffer = 256;

// "user:password" of a Basic "Authorization" header; "" when unusable.
GStr DecodeBasicCredentials(const GStr& authorization) {
  const int blank = authorization.Find(' ');
  if (blank < 0) return GStr();
  char decoded[kCredentialsBuffer];
  // Goes in as the room in the buffer, 255 bytes, and comes back as the decoded length.
  int count = sizeof(decoded) - 1;
  if (!Base64Decode(authorization.c_str() + blank + 1, decoded, count)) return GStr();
  return GStr(decoded, count);
}

}  // namespace

GStr GHttpRequest::GetSessionCookieName() {
  const GStr name = GetParam("session_cookie");
  return name.IsEmpty() ? GStr("SESSION") : name;
}

void GHttpRequest::InitSession() {
  const GStr cookie_name = GetSessionCookieName();
  const GStr* cookie = GetCookie(cookie_name);
  const GStr cookie_value = cookie ? *cookie : GStr();
  GGlobal* global = GGlobal::Current();
  SessionManager* manager = global ? SessionManager::Of(*global) : nullptr;

  if (!cookie_value.IsEmpty() && manager) {
    refptr<GSession> found = manager->Find(cookie_value.c_str(), SessionManager::kTouchUnlessExpired);
    // SetSession writes id and key as one run, so the key begins at kSessionTokenLength; a cookie
    // no longer than that leaves it empty.
    const char* given_key = cookie_value.GetLength() > static_cast<int>(kSessionTokenLength)
                                ? cookie_value.c_str() + kSessionTokenLength
                                : "";
    if (found && TokensMatch(given_key, found->GetKey().c_str())) {
      refptr<IdentityNode> identity = found->GetIdentity();
      {
        std::lock_guard<GCriticalSection> guard(request_lock_);
        session_ = found;
      }
      // Outside the guarded block because SetIdentity takes request_lock_ itself.
      if (identity) SetIdentity(identity);
      return;
    }
  }
  if (!cookie_value.IsEmpty()) {
    const GStr& script = GetScriptName();
    // A browser drops a cookie only if name and path match the stored one, so the path is built as
    // in SetSession.
    SetCookie(cookie_name, GStr::Format("%s; expires=%s; path=%s", cookie_value.c_str(), kExpiredDate,
                                        script.IsEmpty() ? "/" : script.c_str()));
  }

  const GStr* authorization = request_headers_.GetValue("Authorization");
  if (authorization && strncmp(authorization->c_str(), "Basic", 5) == 0) {
    const GStr credentials = DecodeBasicCredentials(*authorization);
    // The first colon splits, so a password may hold more of them: "anna:a:b" gives login "anna"
    // and password "a:b".
    const int colon = credentials.Find(':');
    if (colon < 0) {
      Login(credentials, GStr());
    } else {
      Login(credentials.Left(colon), GStr(credentials.c_str() + colon + 1));
    }
  }

  if (!session_ && global) {
    refptr<GSession> fresh = new GSession(*global, "", "", GetIdentity(), 0, client_, global->GetClock());
    std::lock_guard<GCriticalSection> guard(request_lock_);
    session_ = fresh;
  }
}

// A null session changes neither session_ nor the scopes: the call only returns the current
// session, after expiring the cookie if write_cookie is set.
refptr<GSession> GHttpRequest::SetSession(refptr<GSession> session, bool write_cookie) {
  if (write_cookie) {
    const GStr& script = GetScriptName();
    const char* path = script.IsEmpty() ? "/" : script.c_str();
    GStr text;
    if (session) {
      text = GStr::Format("%s%s; path=%s", session->GetId().c_str(), session->GetKey().c_str(), path);
      GStr flags("; HttpOnly");
      if (refptr<ZenItem> configured = GetParam(GStr("session_cookie_flags"))) {
        flags = ExpandVariables(*this, GStr(configured->GetString()));
      }
      // Flags are joined with "; " unless they begin with a semicolon: "Secure" becomes ";
      // Secure". A configured text that expands to nothing leaves the cookie without flags.
      if (!flags.IsEmpty()) text += flags.c_str()[0] == ';' ? flags : GStr("; ") + flags;
    } else {
      text = GStr::Format("; path=%s; expires=%s", path, kExpiredDate);
    }
    SetCookie(GetSessionCookieName(), text);
  }

  std::lock_guard<GCriticalSection> guard(request_lock_);
  if (!session) return session_;
  refptr<GSession> previous = session_;
  session_ = session;
  for (int depth = scopes_.GetDepth() - 1; depth >= 0; --depth) {  // from the bottom up
    GScope* scope = scopes_.GetScope(depth);
    if (!scope->HasName() || scope->GetName() != "session") continue;
    // The stack would otherwise go on serving the old session's variables. The new scope keeps the
    // strictness of the one it replaces.
    scopes_.ReplaceScope(depth, session->GetScope(scope->IsStrict(), false).get());
    break;
  }
  return previous;
}

// Puts back a session that SetSession returned. Unlike there, null is accepted, and the cookie and
// the scope stack stay as they are.
refptr<GSession> GHttpRequest::RestoreSession(refptr<GSession> previous) {
  std::lock_guard<GCriticalSection> guard(request_lock_);
  refptr<GSession> had = session_;
  session_ = previous;
  return had;
}

int64_t GHttpRequest::GetSessionDestroyedTime() {
  std::lock_guard<GCriticalSection> guard(request_lock_);
  return session_ ? session_->GetDestroyedTime() : 0;
}

refptr<IdentityNode> GHttpRequest::GetIdentity() {
  std::lock_guard<GCriticalSection> guard(request_lock_);
  return identity_;
}

refptr<IdentityNode> GHttpRequest::SetIdentity(refptr<IdentityNode> identity) {
  std::lock_guard<GCriticalSection> guard(request_lock_);
  refptr<IdentityNode> previous = identity_;
  identity_ = identity;
  // Cached parameter values are dropped here, so later reads are made anew under the new identity.
  param_cache_.Clear();
  // Padded and cut to exactly 16 characters: "anna" gets 12 blanks, which wipe out what a longer
  // earlier name left in the log line.
  const GStr field = GStr::Format("%-16.16s", identity ? identity->login.c_str() : "-");
  RequestLogBuffer* log = log_line_position_ >= 0 ? GetRequestLog() : nullptr;
  if (log) log->WriteRequestLog(field, log_line_position_ + kLogUserField);
  if (thread_) thread_->SetUserName(identity ? identity->login : GStr("???"));
  return previous;
}

void GHttpRequest::SetComponent(refptr<ZenItem> component) { component_ = std::move(component); }

refptr<ZenItem> GHttpRequest::GetComponent() { return component_; }
