// The application's sessions: one session's facts and running requests,
// the ids of all sessions or of one user's, and expiry.
#include "engine/foundation/time/gdatetime.h"
#include "engine/funcs/requests/current_request.h"
#include "engine/funcs/requests/stats_list.h"
#include "engine/funcs/sessions/session_handlers.h"
#include "engine/funcs/sessions/session_manager_of.h"
#include "engine/values/numbers/number_text.h"

namespace sessions {
namespace {

// The session the optional id argument names (found without touching it),
// else the request's own.
refptr<GSession> SessionOf(const PositionalArguments& arguments) {
  // With no argument the session comes from the running request, so no session manager is needed;
  // the answer is null when no request is running.
  if (arguments.Count() == 0) {
    const refptr<GHttpRequest> request = requests::CurrentRequest();
    return request ? refptr<GSession>(request->GetSession()) : nullptr;
  }
  SessionManager* manager = Manager();
  return manager ? manager->Find(arguments[0].GetString(), SessionManager::kNoTouch) : nullptr;
}

// Wraps the time in a date item, so the list holds a date value and not a bare number. SessionInfo
// uses it for both of its times.
void AddTime(ZenItem& list, const char* name, int64_t time) {
  auto* date = new GDateTime();
  date->SetTime(time);
  ZenItem item;
  item.SetDateTime(date);
  list.AddToList(&item, name, true);
}

// Gives the listing functions a list in either case: the null they pass without a session manager
// becomes an empty list, not undef.
void SetFromList(ZenItem& result, const refptr<ZenItem>& list) {
  if (list) {
    result = *list;
  } else {
    result.SetList();
  }
}

}  // namespace

// Answers undef when SessionOf finds nothing, so a caller can tell an unknown session from a known
// one with no user or host.
bool SessionInfo(ZenItem& result, const PositionalArguments& arguments) {
  const refptr<GSession> session = SessionOf(arguments);
  if (!session) {
    result.SetUndef();
    return true;
  }
  result.SetList();
  const ZenItem id(session->GetId().c_str());
  result.AddToList(&id, "id", true);
  const refptr<IdentityNode> identity = session->GetIdentity();
  // The user entry is added even without an identity, then as the untouched new item; host, below,
  // is left out when empty.
  ZenItem user;
  if (identity) user.SetString(identity->login.c_str(), identity->login.GetLength());
  result.AddToList(&user, "user", true);
  if (!session->GetHost().IsEmpty()) {
    const ZenItem host(session->GetHost().c_str());
    result.AddToList(&host, "host", true);
  }
  AddTime(result, "created", session->GetCreated());
  AddTime(result, "last_used", session->GetLastUsed());
  const ZenItem timeout(static_cast<double>(session->GetTimeout()), 0);
  result.AddToList(&timeout, "timeout_mins", true);
  GGlobal* global = requests::CurrentGlobal();
  // Expiry is judged by the application's clock; without an application the entry is false.
  const ZenItem expired(global && session->IsExpired(global->GetClock()));
  result.AddToList(&expired, "expired", true);
  return true;
}

// Makes one unnamed sublist of stats for each running request that FindRequests returns, in the
// same order.
bool SessionRequests(ZenItem& result, const PositionalArguments& arguments) {
  GGlobal* global = requests::CurrentGlobal();
  const bool all = arguments.Count() > 0 && GStr(arguments[0].GetString()) == "*";
  const refptr<GSession> session = all ? nullptr : SessionOf(arguments);
  // A null session may pass only after "*", where it makes FindRequests search without a session
  // to match. An unknown id must stop here, or it would be answered like "*".
  if (!global || (!all && !session)) {
    result.SetUndef();
    return true;
  }
  const refptr<ZenItem> running = global->FindRequests(session.get());
  result.SetList();
  for (int i = 0; i < running->GetListCount(); ++i) {
    ZenItem stats;
    requests::SetStatsList(stats, *running->GetListItem(i));
    result.AddToList(&stats, nullptr, true);
  }
  return true;
}

bool SessionListAll(ZenItem& result, const PositionalArguments&) {
  SessionManager* manager = Manager();
  SetFromList(result, manager ? manager->ListAll() : nullptr);
  return true;
}

bool SessionListByUser(ZenItem& result, const PositionalArguments& arguments) {
  SessionManager* manager = Manager();
  SetFromList(result, manager ? manager->ListByUser(GStr(arguments[0].GetString())) : nullptr);
  return true;
}

bool SessionExpire(ZenItem& result, const PositionalArguments& arguments) {
  SessionManager* manager = Manager();
  // The argument is narrowed to a 32-bit integer before Expire sees it; without a manager the
  // answer is 0.
  result.SetNumber(manager ? manager->Expire(ToInt32(arguments[0].GetNumber())) : 0, 0);
  return true;
}

}  // namespace sessions
