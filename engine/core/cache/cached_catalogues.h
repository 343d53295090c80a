// The application's catalogues among the cached objects, as the engine core
// reads them: the component registry, the error texts, the identities, the
// parameters, the access rights and the translations. Start-up makes each
// one that the application's database (or source directory) provides and
// keeps it in the object cache; requests read them.
//
// All are counted and thread-safe (each guards its own entries). Each
// derives from GCacheObj virtually: its implementation is also the cached
// objects' own base class, and the two must share one object (one count).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "common/refptr.h"
#include "engine/core/cache/gcache_obj.h"
#include "engine/foundation/text/gstr.h"
#include "engine/values/model/zen_item.h"

class GPageTree;

// One component of the registry "/_components.xml", resolved for a language.
struct ComponentDefinition {
  // What the component's element declares.
  enum Kind : int32_t { kUnknown = 0, kTemplate = 1, kInclude = 2, kProcedure = 3, kMethod = 4 };

  int32_t kind = kUnknown;
  GStr language;                   // the language it was resolved for
  bool auth = true;                // a method's "auth": a login is needed
  refptr<GCacheObj> object;        // the page model of its file; null for none
  std::shared_ptr<GPageTree> tree; // that page's tree for the language
  // A procedure component's procedure (a GProcedure of the pages); null for
  // other kinds.
  refptr<RefBase_TS> procedure;
};

class GCComponents : public virtual GCacheObj {
 public:
  // The component `id` in `language` (null: the request's language) into
  // `found`; false when the registry has none.
  virtual bool FindComponent(const char* id, const char* language, ComponentDefinition& found) = 0;
  // Raises again the failure met while the registry was loaded; returns when
  // it loaded without one, or when the application has no registry file.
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
  // The stored password text, as the table holds it; for checking a login
  // only: no display, trace or error text shows it.
  virtual GStr GetPassword() = 0;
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
  // A number that moves whenever the values may have changed: at each load,
  // and while they are stale (a reader that kept values reads them again).
  // Odd while stale: the next GetValue reloads them.
  virtual uint64_t Stamp() const = 0;
  static bool IsStale(uint64_t stamp) { return (stamp & 1) != 0; }
};

// One group's row among an identity's rights on a path.
struct GroupRight {
  int32_t group;
  char mode;
};

// An identity's rights on a path: three access-mode letters (the groups'
// strongest, the identity's own, the resulting mode; 'R' read, 'W' write),
// and the group rows that gave a mode, the row read last first.
struct RightsNode : public RefBase_TS {
  char modes[3] = {'D', 'D', 'D'};
  std::vector<GroupRight> group_rights;
};

class GCRights : public virtual GCacheObj {
 public:
  // The identity's rights for `path` (its own, else inherited from the
  // nearest ancestor path), or null.
  virtual refptr<RightsNode> Find(int32_t identity, const char* path, int flag) = 0;
  // The resulting mode letter; 'D' when no rights apply.
  virtual char GetMode(int32_t identity, const char* path) = 0;
};

// One text of a translation node: a translated text, or, in the empty
// language, the default text a page registered. Page tags change texts while
// other threads read them, so each field is read and written on its own.
class TranslationAttribute : public RefBase_TS {
 public:
  TranslationAttribute() = default;
  TranslationAttribute(const GStr& text, bool from_table) : text_(text), from_table_(from_table) {}

  GStr GetText() const {
    std::lock_guard<std::mutex> guard(text_lock_);
    return text_;
  }
  void SetText(const GStr& text) {
    std::lock_guard<std::mutex> guard(text_lock_);
    text_ = text;
  }
  // Raised by page tags each time they register the text.
  int32_t GetUseCount() const { return use_count_.load(); }
  void SetUseCount(int32_t count) { use_count_.store(count); }
  // Not 0: the text is not handed out to lookups that do not create (the
  // table marks it, or a page tag whose default text differs from it).
  int32_t GetModified() const { return modified_.load(); }
  void SetModified(int32_t modified) { modified_.store(modified); }
  // Read from the table (not from a data file, not made by a page tag).
  bool IsFromTable() const { return from_table_; }

 private:
  mutable std::mutex text_lock_;
  GStr text_;
  std::atomic<int32_t> use_count_{0};
  std::atomic<int32_t> modified_{0};
  const bool from_table_ = false;
};

// The texts of one element (a "uid") of one file in one language, by
// attribute name; the empty name stands for the element's text content.
class TranslationNode : public RefBase_TS {
 public:
  // The text of `name`. Without `create`: null when there is none, or when
  // it is marked modified. With it: made empty (and kept) when missing.
  virtual refptr<TranslationAttribute> FindAttribute(const char* name, bool create) = 0;
  // The line and tag name of the page tag that registered the node.
  virtual int32_t GetLine() const = 0;
  virtual void SetLine(int32_t line) = 0;
  virtual GStr GetTag() const = 0;
  virtual void SetTag(const GStr& tag) = 0;
};

class GCTranslation : public virtual GCacheObj {
 public:
  // From now on the catalogue loads its entries from the table "translation".
  virtual void SetDatabase(bool on) = 0;
  // The node of element `uid` of the file `guid` (the owning object's guid)
  // in `language` (null: the calling thread's request's language). With
  // `create` a missing node is made and kept; without, a language longer
  // than two letters falls back to its first two ("de-CH" to "de"), and the
  // result is null when neither has one.
  virtual refptr<TranslationNode> FindNode(const char* guid, const char* uid, const char* language,
                                           bool create) = 0;
  // Grows each time the table loads its texts anew, so that page models
  // know when to translate their copies again.
  virtual uint64_t GetModificationStamp() = 0;
};
