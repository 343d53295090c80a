// The identity, group, rights and password functions: stored password texts
// made and checked (failed checks slowed down), an identity's groups and a
// group's members, the access mode of a path and a fingerprint of rights,
// and a host matched against a host access list.
#pragma once

#include "engine/funcs/registry/func_table.h"

extern const FuncTableEntry kIdentityFunctions[];
