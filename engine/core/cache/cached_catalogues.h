// The application's catalogues among the cached objects, as the engine core
// reads them: the component registry, the error texts, the identities, the
// parameters, the access rights and the translations. Start-up makes each
// one that the application's database (or source directory) provides and
// keeps it in the object cache; requests read them.
//
// All are counted and thread-safe (each guards its own entries).
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <unordered_map>

#include "common/refptr.h"
#include "engine/core/cache/gcache_obj.h"
#include "engine/foundation/text/gstr.h"
#include "engine/values/model/zen_item.h"

// One component of the registry "/_components.xml".
struct ComponentDefinition {
  bool auth = true;           // its "auth" value: a login is needed
  refptr<GCacheObj> object;   // the cached object that serves it
};

class GCComponents : public GCacheObj {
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

class GCErrors : public GCacheObj {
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
};

class GCIdentity : public GCacheObj {
 public:
  virtual refptr<IdentityNode> Find(int32_t id) = 0;
  virtual refptr<IdentityNode> Find(const char* login, const char* type) = 0;
};

class GCParam : public GCacheObj {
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

class GCRights : public GCacheObj {
 public:
  // The identity's rights for `path` (its own, else inherited from the
  // nearest ancestor path), or null.
  virtual refptr<RightsNode> Find(int32_t identity, const char* path, int flag) = 0;
  // The resulting mode letter; 'D' when no rights apply.
  virtual char GetMode(int32_t identity, const char* path) = 0;
};

// One text of a translation node.
struct TranslationAttribute : public RefBase_TS {
  GStr text;
  int32_t use_count = 0;  // raised by each page tag that registers the text
  int32_t modified = 0;   // set where the stored text is no longer the page's
  bool from_table = false;
};

// The texts of one translatable element (guid: its file's key; uid: the
// element's) in one language (empty: the page's own texts), by attribute
// name (empty: the element's text content); and the line and tag name of
// the page tag that registered it.
class TranslationNode : public RefBase_TS {
 public:
  TranslationNode(const GStr& guid_value, const GStr& uid_value, const GStr& language_value)
      : guid(guid_value), uid(uid_value), language(language_value) {}

  // The entry of `name`, made when absent with `create`; without `create`,
  // a modified entry is not handed out (null).
  refptr<TranslationAttribute> FindAttribute(const GStr& name, bool create) {
    std::lock_guard<std::mutex> guard(lock_);
    const auto found = attributes_.find(name);
    if (found != attributes_.end()) return create || found->second->modified == 0 ? found->second : nullptr;
    if (!create) return nullptr;
    refptr<TranslationAttribute> made = new TranslationAttribute();
    attributes_.emplace(name, made);
    return made;
  }

  const GStr guid;
  const GStr uid;
  const GStr language;
  std::atomic<int32_t> line{0};
  GStr tag;

 private:
  std::mutex lock_;
  std::unordered_map<GStr, refptr<TranslationAttribute>> attributes_;
};

class GCTranslation : public GCacheObj {
 public:
  // From now on the catalogue loads its entries from the table "translation".
  virtual void SetDatabase(bool on) = 0;
  // The node of (guid, uid, language), made when absent with `create`; null
  // otherwise. `language` null: the current request's.
  virtual refptr<TranslationNode> FindNode(const char* guid, const char* uid, const char* language, bool create) = 0;
  // Grows whenever the table's texts change.
  virtual uint64_t GetModificationStamp() = 0;
};
