/*
 * Gives the identity functions their catalogues and the request's identity. The `function`
 * argument serves only to name the caller in the D001 raised when a catalogue is missing.
 */
#include "engine/funcs/identities/identity_context.h"

#include "engine/core/cache/gcache.h"
#include "engine/foundation/errors/gfatalexc.h"
#include "engine/funcs/requests/current_request.h"

namespace identities {

void DependOn(const char* name) {
  if (GThread* thread = requests::CurrentThread()) thread->AddDependency(name, nullptr, nullptr);
}

void RaiseTableNotFound(const char* function, const char* table) {
  const refptr<GErrMsg> error = new GErrMsg('D', 1);
  error->SetAttr("func", function, true);
  error->SetAttr("table", table, true);
  throw new GFuncExc(error.get());
}

// Unlike Rights, this records no dependency; the caller adds DependOn("ident") itself, as the
// group functions do.
refptr<GCIdentity> Identities(GGlobal* global, const char* function) {
  const refptr<GCIdentity> identities = global ? global->GetIdentities() : nullptr;
  if (!identities) RaiseTableNotFound(function, "ident");
  identities->Validate();
  return identities;
}

refptr<GCRights> Rights(GGlobal* global, const char* function) {
  GCache* cache = global ? global->GetCache() : nullptr;
  const refptr<GCacheObj> object = cache ? cache->GetObj("rights") : nullptr;
  // The cast gives null both for no object and for one of another type, so either ends in D001 and
  // the dependency is recorded only for a usable catalogue.
  refptr<GCRights> rights = dynamic_cast<GCRights*>(object.get());
  if (!rights) RaiseTableNotFound(function, "rights");
  DependOn("rights");
  return rights;
}

bool RightsOn(GGlobal* global) { return global && global->GetTableFlags().rights; }

refptr<IdentityNode> RequestIdentity() {
  const refptr<GHttpRequest> request = requests::CurrentRequest();
  return request ? request->GetIdentity() : nullptr;
}

}  // namespace identities
