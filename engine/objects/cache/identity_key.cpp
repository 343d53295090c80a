/*
 * Builds and reads names that carry an identity and a language before an "@". MakeIdentityKey
 * writes the rights label or id, ".", the language, "@" and the name, leaving out what is switched
 * off or absent. ParseIdentityKey reads the prefix back and needs the same settings in force to
 * find the same parts.
 */
#include "engine/objects/cache/identity_key.h"

#include <cstdlib>
#include <cstring>

#include "engine/objects/cache/cache_environment.h"

namespace {

// The longest rights-set label, and the longest language before its "@".
constexpr int kMaxLabelLetters = 16;
constexpr int kMaxLanguageLength = 5;

}  // namespace

GStr MakeIdentityKey(const char* name, IdentityNode* identity, const char* language) {
  CacheEnvironment& environment = CacheEnv();
  GStr key;
  if (identity && environment.IdentitiesInUse()) {
    // Identities with equal rights share one object.
    const GStr label = identity->GetRightsLabel();
    if (label.IsEmpty()) {
      key.AppendFormat("%d", identity->id);
    } else {
      key += label;
    }
  }
  if (language && *language && environment.TranslationsOn()) {
    if (!key.IsEmpty()) key += ".";
    key += language;
  }
  // Label AB, language en and name shop give "AB.en@shop"; with no prefix the key is just the
  // name.
  if (!key.IsEmpty()) key += "@";
  key += name;
  return key;
}

IdentityKey ParseIdentityKey(const char* name) {
  CacheEnvironment& environment = CacheEnv();
  IdentityKey parsed;
  const char* at = name;
  if (environment.IdentitiesInUse()) {
    if (*at >= '0' && *at <= '9') {
      char* end = nullptr;
      const long id = std::strtol(at, &end, 10);
      at = end;
      if (refptr<GCIdentity> identities = environment.Identities()) parsed.identity = identities->Find(static_cast<int32_t>(id));
    } else {
      const char* label = at;
      for (int letters = 0; letters < kMaxLabelLetters && *at >= 'A' && *at <= 'Z'; ++letters) ++at;
      refptr<GCIdentity> identities = at > label ? environment.Identities() : nullptr;
      if (identities) parsed.identity = identities->FindEquivalent(GStr(label, static_cast<int>(at - label)));
    }
  }
  if (environment.TranslationsOn()) {
    if (*at == '.') ++at;
    // The "@" may sit at index 5 at the latest, after a language of five characters; in "en@shop"
    // it is found at 2. Without one in reach the language stays unset.
    for (int i = 0; i <= kMaxLanguageLength && at[i]; ++i) {
      if (at[i] == '@') {
        parsed.language = GStr(at, i);
        break;
      }
    }
  }
  return parsed;
}
