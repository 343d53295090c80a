// The handlers of the identity, group, rights and password functions (the
// table is identity_functions.cpp). Identities and rights come from the
// application's catalogues; a function that needs a catalogue the
// application lacks raises D001, except where it answers undef or "".
#pragma once

#include "engine/values/host/function_registry.h"
#include "engine/values/model/zen_item.h"

namespace identities {

// password_functions.cpp
bool PasswdHash(ZenItem& result, const PositionalArguments& arguments);
bool PasswdCheck(ZenItem& result, const PositionalArguments& arguments);

// group_functions.cpp
bool Groups(ZenItem& result, const PositionalArguments& arguments);
bool GroupNames(ZenItem& result, const PositionalArguments& arguments);
bool GroupMembers(ZenItem& result, const PositionalArguments& arguments);

// rights_functions.cpp
bool RightsHash(ZenItem& result, const PositionalArguments& arguments);
bool PathAccess(ZenItem& result, const PositionalArguments& arguments);

// host_list_match.cpp
bool AclMatch(ZenItem& result, const PositionalArguments& arguments);

}  // namespace identities
