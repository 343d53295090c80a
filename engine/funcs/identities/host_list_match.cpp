// A host against a host access list given as text.
#include "engine/foundation/network/host_acl.h"
#include "engine/funcs/identities/identity_handlers.h"

namespace identities {

// Only an entry that allows the host counts: a "!" entry that matches first,
// like no match at all, gives false.
bool AclMatch(ZenItem& result, const PositionalArguments& arguments) {
  HostAcl acl;
  acl.Add(arguments[1].GetString());
  result.SetBool(acl.Check(arguments[0].GetString()) == 1);
  return true;
}

}  // namespace identities
