// The request's session: its id; making, attaching and destroying sessions,
// with the session cookie unless a page asks for none.
#include "engine/core/cache/cached_catalogues.h"
#include "engine/funcs/requests/current_request.h"
#include "engine/funcs/sessions/session_handlers.h"
#include "engine/funcs/sessions/session_manager_of.h"
#include "engine/values/model/zen_list.h"
#include "engine/values/numbers/number_text.h"

namespace sessions {
namespace {

bool FlagArgument(const PositionalArguments& arguments, int index, bool fallback) {
  return arguments.Count() > index ? arguments[index].GetBool() : fallback;
}

// The identity of type "user" of `user`, from the identity catalogue made
// current first; none for "" or without catalogue.
refptr<IdentityNode> UserIdentity(const GStr& user) {
  GGlobal* global = requests::CurrentGlobal();
  const refptr<GCIdentity> identities = global && !user.IsEmpty() ? global->GetIdentities() : nullptr;
  if (!identities) return nullptr;
  identities->Validate();
  return identities->Find(user.c_str(), "user");
}

// Minutes: the argument, else the parameter "session_timeout", else 0.
int32_t TimeoutMinutes(GHttpRequest& request, const PositionalArguments& arguments) {
  if (arguments.Count() > 1) return ToInt32(arguments[1].GetNumber());
  const refptr<ZenItem> configured = request.GetParam(GStr("session_timeout"));
  return configured ? ToInt32(configured->GetNumber()) : 0;
}

// Destroys the session `id` names; the request's own session (named by the
// id alone) is unbound first from the request, with its cookie deleted
// when `cookie` is set. Whether a live session was destroyed.
bool DestroyOne(GHttpRequest& request, SessionManager& manager, const char* id, bool cookie) {
  const bool destroyed = manager.Destroy(id);
  GSession* own = request.GetSession();
  if (own && own->GetId() == id) {
    request.SetSession(nullptr, cookie);  // the cookie only: the session stays bound
    request.RestoreSession(nullptr);
  }
  return destroyed;
}

}  // namespace

bool SessionCurId(ZenItem& result, const PositionalArguments& arguments) {
  const refptr<GHttpRequest> request = requests::CurrentRequest();
  GSession* session = request ? request->GetSession() : nullptr;
  if (!session) {
    result.SetUndef();
    return true;
  }
  const std::string id = FlagArgument(arguments, 0, false) ? session->GetId() + session->GetKey() : session->GetId();
  result.SetString(id.c_str(), static_cast<int>(id.size()));
  return true;
}

// The session is made before its cookie: a cookie refused once the status
// is set leaves it made, and the request with the session it had.
bool SessionCreate(ZenItem& result, const PositionalArguments& arguments) {
  const refptr<GHttpRequest> request = requests::CurrentRequest();
  SessionManager* manager = Manager();
  if (!request || !manager) {
    result.SetUndef();
    return true;
  }
  const refptr<IdentityNode> identity = UserIdentity(GStr(arguments[0].GetString()));
  const refptr<GSession> session =
      manager->Create(identity, TimeoutMinutes(*request, arguments), request->GetClientAddress());
  if (!session) {
    result.SetUndef();
    return true;
  }
  request->SetSession(session, FlagArgument(arguments, 2, true));
  if (identity) request->SetIdentity(identity);
  result.SetString(session->GetId().c_str(), static_cast<int>(session->GetId().size()));
  return true;
}

bool SessionAttach(ZenItem& result, const PositionalArguments& arguments) {
  const refptr<GHttpRequest> request = requests::CurrentRequest();
  SessionManager* manager = Manager();
  const bool touch = FlagArgument(arguments, 2, true);
  const refptr<GSession> session =
      request && manager
          ? manager->Find(arguments[0].GetString(), touch ? SessionManager::kTouchAlways : SessionManager::kNoTouch)
          : nullptr;
  if (!session) {
    result.SetBool(false);
    return true;
  }
  if (touch) session->SetDirty();
  if (FlagArgument(arguments, 1, false)) session->ResetCreated(requests::CurrentGlobal()->GetClock());
  request->SetSession(session, FlagArgument(arguments, 3, true));
  if (const refptr<IdentityNode> identity = session->GetIdentity()) request->SetIdentity(identity);
  result.SetBool(true);
  return true;
}

bool SessionDestroy(ZenItem& result, const PositionalArguments& arguments) {
  const refptr<GHttpRequest> request = requests::CurrentRequest();
  SessionManager* manager = Manager();
  result.SetBool(request && manager &&
                 DestroyOne(*request, *manager, arguments[0].GetString(), FlagArgument(arguments, 1, true)));
  return true;
}

bool SessionDestroyList(ZenItem& result, const PositionalArguments& arguments) {
  const refptr<GHttpRequest> request = requests::CurrentRequest();
  SessionManager* manager = Manager();
  int destroyed = 0;
  const ZenItem& ids = arguments[0];
  for (int i = 0; request && manager && i < ids.GetListCount(); ++i) {
    const GStr id = ids.GetListItem(i)->GetString();
    if (DestroyOne(*request, *manager, id.c_str(), true)) ++destroyed;
  }
  result.SetNumber(destroyed, 0);
  return true;
}

}  // namespace sessions
