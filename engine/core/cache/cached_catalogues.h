// The application's catalogues among the cached objects, as the engine core
// reads them: the component registry, the error texts, the identities, the
// parameters, the access rights and the translations. Start-up makes each
// one that the application's database (or source directory) provides and
// keeps it in the object cache; requests read them.
//
// All are counted and thread-safe (each guards its own entries).
#pragma once

#include <cstdint>

#include "common/refptr.h"
#include "engine/core/cache/gcache_obj.h"
#include "engine/foundation/text/gstr.h"
#include "engine/values/model/zen_item.h"

// One component of the registry "/_components.xml".
struct ComponentDefinition {
  bool auth = true;           // its "auth" value: a login is needed
  refptr<GCacheObj> object;   // the cached object that serves it
};

class GCComponents : public virtual GCacheObj {
 public:
  // The component `id` in `language` (null: the request's language) into
  // `found`; false when the registry has none.
  virtual bool FindComponent(const char* id, const char* language, ComponentDefinition& found) = 0;
  // Raises again the failure met while the registry was loaded; returns when
  // it loaded without one.
  virtual void RethrowLoadError() = 0;
};

// One entry of the application's error texts: it replaces the built-in
// title and details template of its code.
struct ErrorTextEntry : public RefBase_TS {
  GStr title;
  GStr details;
};

class GCErrors : public virtual GCacheObj {
 public:
  // The entry of the code in `language` (null: the calling thread's request's
  // language); null when the table has none.
  virtual refptr<ErrorTextEntry> Find(char letter, int number, const char* language) = 0;
};

// One identity (a user or a group).
class IdentityNode : public RefBase_TS {
 public:
  int32_t id = 0;
  GStr login;
  GStr type;  // "user" for users
  // The ids of the identity's groups (the closure over group membership),
  // comma-separated, with the identity's own id in front when asked.
  virtual GStr GetGroupIDs(bool with_own) = 0;
  // The logins of those groups joined by ", ", the own login in front when
  // asked.
  virtual GStr GetGroupNames(bool with_own) = 0;
  // The label of the identity's rights set (upper-case letters), computed
  // on first need; "" when the application has no rights.
  virtual GStr GetRightsLabel() = 0;
  // The SHA-256 of the identity's rights set, 64 lower-case hex characters;
  // "" when the application has no rights.
  virtual GStr GetRightsHash() = 0;
  // Keeps the rights set the rights catalogue computed.
  virtual void SetRightsSet(const GStr& hash, const GStr& label) = 0;
};

class GCIdentity : public virtual GCacheObj {
 public:
  virtual refptr<IdentityNode> Find(int32_t id) = 0;
  virtual refptr<IdentityNode> Find(const char* login, const char* type) = 0;
  // A cached identity whose rights set has `label`, or null.
  virtual refptr<IdentityNode> FindEquivalent(const char* label) = 0;
};

class GCParam : public virtual GCacheObj {
 public:
  // Loads the parameters.
  virtual void ReadValues() = 0;
  // The value of a named parameter (for the current identity when the
  // application keeps parameters per identity), or null. May raise
  // (GFatalExc*) when the parameters cannot be loaded.
  virtual refptr<ZenItem> GetValue(const char* name) = 0;
};

// An identity's rights on a path: three access-mode letters, the third the
// resulting mode ('R' read, 'W' write).
struct RightsNode : public RefBase_TS {
  char modes[3] = {'D', 'D', 'D'};
};

class GCRights : public virtual GCacheObj {
 public:
  // The identity's rights for `path` (its own, else inherited from the
  // nearest ancestor path), or null.
  virtual refptr<RightsNode> Find(int32_t identity, const char* path, int flag) = 0;
  // The resulting mode letter; 'D' when no rights apply.
  virtual char GetMode(int32_t identity, const char* path) = 0;
};

class GCTranslation : public virtual GCacheObj {
 public:
  // From now on the catalogue loads its entries from the table "translation".
  virtual void SetDatabase(bool on) = 0;
};
