// Per-user object names: one cached object per identity and language, named
// by a prefix before the object's name. The prefix is the identity (when the
// application has identities), a "." and the language when both are there
// (when it has translations), then "@": "B.en@/menu.xml".
//
// The identity is written as the label of its rights set, so identities
// with equal rights share the object; as its id when it has no label (the
// application has no rights). Reading a label selects an identity with that
// rights set.
#pragma once

#include "common/refptr.h"
#include "engine/core/cache/cached_catalogues.h"
#include "engine/foundation/text/gstr.h"

// `name` with the prefix of `identity` and `language` (either may be null).
GStr MakeIdentityKey(const char* name, IdentityNode* identity, const char* language);

struct IdentityKey {
  refptr<IdentityNode> identity;  // null when none (or not found)
  GStr language;                  // "" when none
};

// The identity and the language a per-user name was made for.
IdentityKey ParseIdentityKey(const char* name);
