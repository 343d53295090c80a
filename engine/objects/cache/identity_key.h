// Per-user object names: one cached object per identity and language, named
// by a prefix before the object's name. The prefix is the identity (when the
// application has identities), a "." and the language when both are there
// (when it has translations), then "@": "7.en@/menu.xml".
//
// The identity is written as its id; a rights-set label of upper-case
// letters in its place is read, but it selects no identity until the rights
// catalogue tells the labels.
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
