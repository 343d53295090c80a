// The object-cache seam (engine/core/cache) for tests: a cache that keeps
// what it is given, cached objects and catalogues that record what the engine
// does with them, and a layer that makes them.
//
//   FakeObjectCache layer;
//   ScopedObjectCache use(layer);   // ObjectCache() is now &layer
//   layer.params_values["strict_varscopes"] = "1";
//   ... global.Init() ...
//   layer.cache->Find("param")->read_values
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/core/cache/object_cache_layer.h"
#include "tests/fakes/scoped_install.h"

// A cached object that records what it was told; every catalogue below is one.
template <class Base = GCacheObj>
class FakeCachedObject : public Base {
 public:
  explicit FakeCachedObject(const char* name, const char* file = nullptr) : name_(name), file_(file ? file : "") {}

  GStr GetName() const override { return name_; }
  GStr GetFilePath() const override { return file_; }
  bool IsDirty() const override { return dirty; }
  int GetLoadState() const override { return load_state; }
  void Validate() override {
    ++validations;
    dirty = false;
  }
  void Uses(const char* name, const char*, GCacheObj::Factory) override {
    std::lock_guard<std::mutex> guard(lock);
    uses.push_back(name);
  }
  void SetExpires(const GDateTime&) override {}
  void SetExpired(bool) override { expired = true; }
  void SetCacheable(int value) override { cacheable = value; }
  void AddETag(const char*) override {}
  void SetSharedVersion(int version) override { shared_version = version; }
  void SetDirty(bool, bool touch_shared) override {
    dirty = true;
    touched = touched || touch_shared;
  }
  void Flush() override {
    ++flushes;
    if (on_flush) on_flush();
  }
  GStr Display(GHttpRequest&) override { return GStr::Format("<h1>Cache Object '%s'</h1>\n<pre>\n", name_.c_str()); }

  std::mutex lock;
  std::vector<std::string> uses;
  std::atomic<bool> dirty{false};
  std::atomic<bool> touched{false};  // dirtied with the touch file
  std::atomic<bool> expired{false};
  std::atomic<int> cacheable{1};
  int load_state = GCacheObj::kNotCacheable;
  std::atomic<int> validations{0};
  std::atomic<int> flushes{0};
  std::atomic<int> shared_version{0};
  std::function<void()> on_flush;  // may raise, as a failed load does

 private:
  GStr name_;
  GStr file_;
};

using FakeCacheObj = FakeCachedObject<>;

class FakeComponents : public FakeCachedObject<GCComponents> {
 public:
  using FakeCachedObject::FakeCachedObject;
  bool FindComponent(const char*, const char*, ComponentDefinition&) override { return false; }
  void RethrowLoadError() override {}
};

class FakeErrors : public FakeCachedObject<GCErrors> {
 public:
  using FakeCachedObject::FakeCachedObject;
  refptr<ErrorTextEntry> Find(char, int, const char*) override { return nullptr; }
};

// An identity with the groups a test gives it.
class FakeIdentityNode : public IdentityNode {
 public:
  FakeIdentityNode(int32_t number, const char* name, const char* kind, std::string group_ids = std::string())
      : groups(std::move(group_ids)) {
    id = number;
    login = name;
    type = kind;
  }
  GStr GetGroupIDs(bool with_own) override {
    std::string ids = with_own ? std::to_string(id) : std::string();
    if (!groups.empty()) ids += (ids.empty() ? "" : ",") + groups;
    return GStr(ids.c_str());
  }
  GStr GetGroupNames(bool with_own) override {
    if (!with_own || group_names.empty()) return with_own ? login : GStr(group_names.c_str());
    return login + ", " + group_names.c_str();
  }
  GStr GetPassword() override { return GStr(password.c_str()); }
  GStr GetRightsLabel() override { return rights_label; }
  GStr GetRightsHash() override { return rights_hash; }
  void SetRightsSet(const GStr& hash, const GStr& label) override {
    rights_hash = hash;
    rights_label = label;
  }
  std::string groups;
  std::string group_names;  // the groups' logins, joined by ", "
  std::string password;     // the stored text
  GStr rights_label, rights_hash;
};

// Finds the identities a test adds (`Add`), by number or by login and type.
class FakeIdentity : public FakeCachedObject<GCIdentity> {
 public:
  FakeIdentity(const char* name, const char* external) : FakeCachedObject(name), external_table(external ? external : "") {}
  refptr<IdentityNode> Find(int32_t number) override {
    std::lock_guard<std::mutex> guard(lock);
    for (const refptr<IdentityNode>& node : nodes) {
      if (node->id == number) return node;
    }
    return nullptr;
  }
  refptr<IdentityNode> Find(const char* name, const char* kind) override {
    std::lock_guard<std::mutex> guard(lock);
    for (const refptr<IdentityNode>& node : nodes) {
      if (node->login == name && node->type == kind) return node;
    }
    return nullptr;
  }
  refptr<IdentityNode> FindEquivalent(const char* label) override {
    std::lock_guard<std::mutex> guard(lock);
    for (const refptr<IdentityNode>& node : nodes) {
      if (node->GetRightsLabel() == label) return node;
    }
    return nullptr;
  }
  refptr<IdentityNode> Add(int32_t number, const char* name, const char* kind = "user") {
    refptr<IdentityNode> node = new FakeIdentityNode(number, name, kind);
    std::lock_guard<std::mutex> guard(lock);
    nodes.push_back(node);
    return node;
  }
  std::string external_table;
  std::vector<refptr<IdentityNode>> nodes;
};

class FakeParam : public FakeCachedObject<GCParam> {
 public:
  FakeParam(const char* name, bool table, const std::map<std::string, std::string>& values)
      : FakeCachedObject(name), table(table), values(values) {}
  void ReadValues() override { ++reads; }
  refptr<ZenItem> GetValue(const char* name) override {
    {
      std::lock_guard<std::mutex> guard(value_reads_lock_);
      ++value_reads_[name];
    }
    const auto found = values.find(name);
    return found == values.end() ? nullptr : new ZenItem(found->second.c_str());
  }
  uint64_t Stamp() const override { return stamp.load(); }
  // How often GetValue was asked for `name`, by any thread (the
  // application's own threads read parameters too).
  int ValueReadsOf(const std::string& name) {
    std::lock_guard<std::mutex> guard(value_reads_lock_);
    return value_reads_[name];
  }
  const bool table;
  std::map<std::string, std::string> values;
  // Stale, so that readers keep no value and see every change of `values`;
  // an even stamp lets them keep values.
  std::atomic<uint64_t> stamp{1};
  std::atomic<int> reads{0};

 private:
  std::mutex value_reads_lock_;
  std::map<std::string, int> value_reads_;
};

// Rights of exactly the paths a test lists (`modes`: path to resulting
// letter, `group_rights`: path to its group rows), for any identity; other
// paths have none.
class FakeRights : public FakeCachedObject<GCRights> {
 public:
  using FakeCachedObject::FakeCachedObject;
  refptr<RightsNode> Find(int32_t, const char* path, int) override {
    const auto found = modes.find(path);
    if (found == modes.end()) return nullptr;
    refptr<RightsNode> node = new RightsNode();
    node->modes[2] = found->second;
    const auto groups = group_rights.find(path);
    if (groups != group_rights.end()) node->group_rights = groups->second;
    return node;
  }
  char GetMode(int32_t, const char*) override { return 'D'; }
  std::map<std::string, char> modes;
  std::map<std::string, std::vector<GroupRight>> group_rights;
};

// One element's texts in a FakeTranslation, by attribute name.
class FakeTranslationNode : public TranslationNode {
 public:
  refptr<TranslationAttribute> FindAttribute(const char* name, bool create) override {
    std::lock_guard<std::mutex> guard(lock_);
    const auto found = texts_.find(name);
    if (found != texts_.end()) return create || found->second->GetModified() == 0 ? found->second : nullptr;
    if (!create) return nullptr;
    refptr<TranslationAttribute> made = new TranslationAttribute();
    texts_.emplace(name, made);
    return made;
  }
  int32_t GetLine() const override { return line_.load(); }
  void SetLine(int32_t line) override { line_.store(line); }
  GStr GetTag() const override {
    std::lock_guard<std::mutex> guard(lock_);
    return tag_;
  }
  void SetTag(const GStr& tag) override {
    std::lock_guard<std::mutex> guard(lock_);
    tag_ = tag;
  }

 private:
  mutable std::mutex lock_;
  std::map<std::string, refptr<TranslationAttribute>> texts_;
  std::atomic<int32_t> line_{0};
  GStr tag_;
};

class FakeTranslation : public FakeCachedObject<GCTranslation> {
 public:
  using FakeCachedObject::FakeCachedObject;
  void SetDatabase(bool on) override { database = on; }
  // The nodes by "guid/uid.language"; a null language counts as empty.
  refptr<TranslationNode> FindNode(const char* guid, const char* uid, const char* language, bool create) override {
    std::lock_guard<std::mutex> guard(nodes_lock);
    const std::string key = std::string(guid) + "/" + uid + "." + (language ? language : "");
    const auto found = nodes.find(key);
    if (found != nodes.end()) return found->second;
    if (!create) return nullptr;
    refptr<TranslationNode> made = new FakeTranslationNode();
    nodes.emplace(key, made);
    return made;
  }
  uint64_t GetModificationStamp() override { return stamp.load(); }

  std::atomic<bool> database{false};
  std::mutex nodes_lock;
  std::map<std::string, refptr<TranslationNode>> nodes;
  std::atomic<uint64_t> stamp{0};
};

// Keeps every object inserted (or made by a factory) by its lower-case name.
class FakeCache : public GCache {
 public:
  refptr<GCacheObj> GetObj(const char* name, GCacheObj::Factory factory, const char* file,
                           bool no_validate) override {
    ++lookups;
    if (no_validate) ++unvalidated_lookups;
    if (!name || !*name) return nullptr;
    std::lock_guard<std::mutex> guard(lock);
    const auto found = objects.find(Lower(name));
    if (found != objects.end()) return found->second;
    if (!factory) return nullptr;
    refptr<GCacheObj> made = factory(name, file);
    if (made) objects[Lower(name)] = made;
    return made;
  }
  void InsertObj(GCacheObj* object) override {
    std::lock_guard<std::mutex> guard(lock);
    objects[Lower(object->GetName().c_str())] = object;
  }
  void SetDirty(const char* name) override {
    {
      std::lock_guard<std::mutex> guard(lock);
      dirtied.push_back(name);
    }
    if (refptr<GCacheObj> object = Find(name)) object->SetDirty(true, true);
  }
  // Records the list as one call, then dirties each name.
  void SetDirty(const std::vector<GStr>& names) override {
    {
      std::lock_guard<std::mutex> guard(lock);
      std::vector<std::string> call;
      for (const GStr& name : names) call.push_back(name.str());
      dirtied_lists.push_back(call);
    }
    for (const GStr& name : names) SetDirty(name.c_str());
  }
  void IncSharedVersion(const char* name) override {
    std::lock_guard<std::mutex> guard(lock);
    raised_versions.push_back(name);
  }
  void SetAllDirty() override {
    std::lock_guard<std::mutex> guard(lock);
    for (auto& [name, object] : objects) object->SetDirty(false, true);
  }
  int SetAllExpired() override {
    std::lock_guard<std::mutex> guard(lock);
    for (auto& [name, object] : objects) object->SetExpired(false);
    return static_cast<int>(objects.size());
  }
  bool SetExpired(const char* name) override {
    refptr<GCacheObj> object = Find(name);
    if (object) object->SetExpired(true);
    return object != nullptr;
  }
  // Every name held, in order; the fake knows no classes or patterns.
  refptr<ZenItem> ListObjects(const char*, const ZenRegexp*) override {
    std::lock_guard<std::mutex> guard(lock);
    refptr<ZenItem> list = new ZenItem();
    list->SetList();
    for (auto& [name, object] : objects) {
      const ZenItem item(object->GetName().c_str());
      list->AddToList(&item, nullptr, true);
    }
    return list;
  }
  void GC() override {
    ++collections;
    if (during_collection) during_collection();
  }
  // One line per object held, names in order.
  GStr Display(GHttpRequest&, const char*) override {
    std::lock_guard<std::mutex> guard(lock);
    GStr listing;
    for (const auto& entry : objects) listing += GStr::Format("%s\n", entry.first.c_str());
    return listing;
  }
  // Runs `read` (when given) on the file; records the descriptor's bytes.
  AppDataContents Read(int fd, const GStr& key_material) override {
    ++reads;
    read_key = key_material.str();
    if (read) return read(fd);
    return {};
  }

  refptr<GCacheObj> Find(const char* name) {
    std::lock_guard<std::mutex> guard(lock);
    const auto found = objects.find(Lower(name));
    return found == objects.end() ? nullptr : found->second;
  }
  static std::string Lower(const char* name) {
    std::string lower(name);
    for (char& ch : lower) ch = static_cast<char>(tolower(static_cast<unsigned char>(ch)));
    return lower;
  }

  std::mutex lock;
  std::map<std::string, refptr<GCacheObj>> objects;
  std::atomic<int> collections{0};
  // Runs inside each collection, on the collecting thread (set before it runs).
  std::function<void()> during_collection;
  std::vector<std::string> dirtied;  // every name SetDirty was given, in order
  std::vector<std::vector<std::string>> dirtied_lists;  // each list SetDirty was given
  std::vector<std::string> raised_versions;  // every name IncSharedVersion was given
  std::atomic<int> lookups{0};
  std::atomic<int> unvalidated_lookups{0};
  std::atomic<int> reads{0};
  std::string read_key;
  std::function<AppDataContents(int fd)> read;
};

// Makes the fakes above; the cache it made stays reachable through `cache`.
class FakeObjectCache : public ObjectCacheLayer {
 public:
  std::unique_ptr<GCache> MakeCache() override {
    if (make_cache) return make_cache();
    auto made = std::make_unique<FakeCache>();
    if (on_cache_made) on_cache_made(*made);
    cache = made.get();
    return made;
  }
  refptr<GCacheObj> MakePlainObject(const char* name, const char* file) override {
    return new FakeCacheObj(name, file);
  }
  refptr<GCComponents> MakeComponents(const char* name, const char* file) override {
    if (!make_catalogues) return nullptr;
    components_file = file;
    refptr<FakeComponents> made = new FakeComponents(name, file);
    made->on_flush = on_components_flush;
    return made;
  }
  refptr<GCIdentity> MakeIdentity(const char* name, const char* external_table) override {
    return make_catalogues ? new FakeIdentity(name, external_table) : nullptr;
  }
  refptr<GCParam> MakeParam(const char* name, bool table, bool) override {
    return make_catalogues ? new FakeParam(name, table, param_values) : nullptr;
  }
  refptr<GCErrors> MakeErrors(const char* name) override { return make_catalogues ? new FakeErrors(name) : nullptr; }
  refptr<GCTranslation> MakeTranslation(const char* name) override {
    return make_catalogues ? new FakeTranslation(name) : nullptr;
  }
  refptr<GCRights> MakeRights(const char* name) override { return make_catalogues ? new FakeRights(name) : nullptr; }

  FakeCache* cache = nullptr;  // owned by the application object
  std::function<void(FakeCache&)> on_cache_made;
  // Makes the cache instead of a FakeCache (`cache` then stays null); a
  // cache of the engine's own objects takes no catalogues of these fakes,
  // so `make_catalogues` is then false.
  std::function<std::unique_ptr<GCache>()> make_cache;
  bool make_catalogues = true;
  std::map<std::string, std::string> param_values;
  std::string components_file;
  std::function<void()> on_components_flush;
};

using ScopedObjectCache = ScopedInstall<ObjectCacheLayer, InstallObjectCache>;
