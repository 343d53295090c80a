// What the identity functions read: the application's identity and rights
// catalogues, with the generated object made to depend on them, and the
// request's identity.
#pragma once

#include <cstdint>

#include "engine/core/cache/cached_catalogues.h"
#include "engine/core/global/gglobal.h"

namespace identities {

// D001 ("Table not found") of `function` and `table`, reported at once.
[[noreturn]] void RaiseTableNotFound(const char* function, const char* table);

// Records that the object being generated depends on the cached object
// `name`, so that a page kept in the cache is built anew when it changes.
void DependOn(const char* name);
// The application's identity catalogue, brought up to date; D001 of
// `function` without one.
refptr<GCIdentity> Identities(GGlobal* global, const char* function);
// The rights catalogue, with the object being generated depending on
// "rights"; D001 of `function` when the cache holds none.
refptr<GCRights> Rights(GGlobal* global, const char* function);
// Whether the application keeps rights ("rights" with "ident" at start-up).
bool RightsOn(GGlobal* global);
// The current request's identity, or null.
refptr<IdentityNode> RequestIdentity();

}  // namespace identities
