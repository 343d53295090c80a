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
  if (identity && environment.IdentitiesInUse()) key.AppendFormat("%d", identity->id);
  if (language && *language && environment.TranslationsOn()) {
    if (!key.IsEmpty()) key += ".";
    key += language;
  }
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
      for (int letters = 0; letters < kMaxLabelLetters && *at >= 'A' && *at <= 'Z'; ++letters) ++at;
    }
  }
  if (environment.TranslationsOn()) {
    if (*at == '.') ++at;
    for (int i = 0; i <= kMaxLanguageLength && at[i]; ++i) {
      if (at[i] == '@') {
        parsed.language = GStr(at, i);
        break;
      }
    }
  }
  return parsed;
}
