// Basic-authentication login: the application's "passwd_check" function
// answers the user number of the credentials.
#include <cmath>

#include "engine/core/global/gglobal.h"
#include "engine/core/request/errors/exception_ratelimit.h"
#include "engine/core/request/ghttp_request.h"
#include "engine/values/host/function_registry.h"
#include "engine/values/model/zen_list.h"

namespace {

// The identity the credentials name; null when they name none.
refptr<IdentityNode> CheckPassword(GGlobal& global, const GStr& user, const GStr& password) {
  refptr<GCIdentity> identities = global.GetIdentities();
  FunctionRegistry* functions = CurrentFunctionRegistry();
  if (user.IsEmpty() || !identities || !functions) return nullptr;
  ZenItem arguments;
  arguments.SetList();
  ZenItem user_item(user.c_str());
  ZenItem password_item(password.c_str());
  arguments.GetList()->Append(&user_item, nullptr);
  arguments.GetList()->Append(&password_item, nullptr);
  ZenItem result;
  if (!functions->Call("passwd_check", result, arguments)) return nullptr;
  const double number = std::trunc(result.GetNumber());
  if (number == 0 || !std::isfinite(number)) return nullptr;
  identities->Validate();
  return identities->Find(static_cast<int32_t>(number));
}

}  // namespace

bool GHttpRequest::Login(const GStr& user, const GStr& password) {
  SetIdentity(nullptr);
  GGlobal* global = GGlobal::Current();
  if (!global) return false;
  refptr<IdentityNode> identity = CheckPassword(*global, user, password);
  if (!identity) {
    // Counted like an error of the client, so that guessing is slowed down
    // by the abuse limit.
    ExceptionRateLimit::CountAbuse(global->GetRates(), "hostname", client_, abuse_period_);
    return false;
  }
  SetIdentity(identity);
  return true;
}
