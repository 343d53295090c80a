// Stored password texts: made in the plain, salted or expensive form, and
// checked against an identity's stored text, with failed checks slowed down.
#include <cmath>
#include <cstring>

#include "engine/extfuncs/crypto/blowfish.h"
#include "engine/extfuncs/crypto/crypt_context.h"
#include "engine/foundation/hooks/trace_hooks.h"
#include "engine/funcs/identities/identity_context.h"
#include "engine/funcs/identities/identity_handlers.h"
#include "engine/funcs/identities/login_slowdown.h"
#include "engine/funcs/identities/password_cost.h"
#include "engine/funcs/identities/stored_passwords.h"
#include "engine/funcs/requests/current_request.h"
#include "engine/values/numbers/number_text.h"
#include "platform/threads/random_number.h"
#include "platform/time/clock.h"

namespace identities {
namespace {

constexpr int32_t kDefaultCheckLimit = 5;

// The salt from the kernel's random source: a salt others can predict
// helps whoever precomputes digests.
GStr SaltedHash(const char* password) {
  const uint32_t random = platform::RandomNumber();
  uint8_t salt[kSaltedSaltLength];
  std::memcpy(salt, &random, sizeof salt);
  return SaltedDigest(password, salt);
}

// The expensive form whose cost fits `budget_ms` at the speed the
// application knows, which the hash's own time then raises.
GStr ExpensiveHash(const char* password, int64_t budget_ms) {
  uint8_t salt[Blowfish::kSaltLength];
  const refptr<CryptContext> context = new CryptContext();
  context->GenRandom(sizeof salt, salt);
  GGlobal* global = requests::CurrentGlobal();
  const int cost = ExpensiveCost(budget_ms, global ? global->GetPasswordHashSpeed() : 0);
  const platform::Clock& clock = platform::CurrentClock();
  const int64_t start = clock.MonotonicNanos();
  Blowfish cipher;
  const GStr hashed = cipher.HashPassword(password, salt, cost == kNoRoundsCost ? Blowfish::kMinCost : cost);
  const double elapsed = static_cast<double>(clock.MonotonicNanos() - start) / platform::kNanosPerSecond;
  if (global) global->RaisePasswordHashSpeed(RaisedSpeed(global->GetPasswordHashSpeed(), cost, elapsed));
  return hashed;
}

// A budget in whole milliseconds; 0 for none.
int64_t BudgetOf(double milliseconds) {
  const double whole = std::trunc(milliseconds);
  if (!(whole > 0)) return 0;
  return whole > static_cast<double>(kMaxBudgetMs) ? kMaxBudgetMs : static_cast<int64_t>(whole);
}

GStr ClientHost() {
  const refptr<GHttpRequest> request = requests::CurrentRequest();
  return request ? request->GetClientAddress() : GStr();
}

}  // namespace

bool PasswdHash(ZenItem& result, const PositionalArguments& arguments) {
  const char* password = arguments[0].GetString();
  GStr hashed;
  if (arguments.Count() > 1 && arguments[1].GetType() == ZEN_BOOL) {
    hashed = arguments[1].GetBool() ? SaltedHash(password) : PlainDigest(password, kPlainSuffix);
  } else if (const int64_t budget = arguments.Count() > 1 ? BudgetOf(arguments[1].GetNumber()) : 0; budget > 0) {
    hashed = ExpensiveHash(password, budget);
  } else {
    hashed = PlainDigest(password, kPlainSuffix);
  }
  result.SetString(hashed.c_str(), hashed.GetLength());
  return true;
}

// A right password answers at once; every failure, whether of the password,
// the login or the id, waits alike.
bool PasswdCheck(ZenItem& result, const PositionalArguments& arguments) {
  const ZenItem& who = arguments[0];
  TraceScope scope("passwd_check",
                   [&] { return GStr::Format("uid/username=(%s)%s", who.GetTypeName(), who.GetString()); });
  result.SetNumber(0, 0);
  const int32_t limit = arguments.Count() > 2 ? ToInt32(arguments[2].GetNumber()) : kDefaultCheckLimit;
  GGlobal* global = requests::CurrentGlobal();
  const refptr<GCIdentity> identities = Identities(global, "passwd_check");
  DependOn("ident");
  const refptr<IdentityNode> identity =
      who.GetType() == ZEN_NUMBER ? identities->Find(ToInt32(who.GetNumber())) : identities->Find(who.GetString(), "user");
  const bool outside_table = !global->GetSettings().zorur_ident.IsEmpty();
  if (identity && MatchesStored(identity->GetPassword(), arguments[1].GetString(), outside_table)) {
    result.SetNumber(identity->id, 0);
    return true;
  }
  SlowDownFailedCheck(global->GetRates(), [global](uint32_t ms) { global->Sleep(ms); }, who.GetString(),
                      ClientHost().c_str(), limit);
  return true;
}

}  // namespace identities
