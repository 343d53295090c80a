/*
 * Drives the object cache through lookups, dirtying, expiry, insertion, collection and listing,
 * then checks the helpers that build full paths and identity keys. Factories and the thread
 * provider are plain functions without state, so what they need is kept in globals or static
 * members, which outlast a test and have to be set up or cleared around each use. The cache runs a
 * factory with its mutex held; a factory that blocks on another thread is how a test keeps the
 * mutex busy. Errors arrive as thrown pointers and are compared by their codes.
 */
#include "engine/objects/cache/engine_cache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/thread/gthread.h"
#include "engine/objects/cache/full_path.h"
#include "engine/objects/cache/identity_key.h"
#include "tests/engine/objects/cache/cache_test_fixture.h"
#include "tests/fakes/fake_object_cache.h"
#include "tests/fakes/fake_thread_application.h"
#include "tests/fakes/fake_values_thread.h"

namespace {

using ObjectCacheTest = ObjectCacheTestBase;

// The names of a list value, in order.
std::vector<std::string> Names(const refptr<ZenItem>& list) {
  std::vector<std::string> names;
  for (int i = 0; i < list->GetListCount(); ++i) names.push_back(list->GetListItem(i)->GetString());
  return names;
}

// Makes objects and counts how often it was asked.
int made = 0;
GCacheObj* CountedPlain(const char* name, const char* file) {
  ++made;
  return CachedObject::Create(name, file);
}

// The thread provider takes no arguments, so the test hands its thread over through this global.
GThread* current_thread = nullptr;
ValuesThread* CurrentThread() { return current_thread; }

TEST_F(ObjectCacheTest, GetObjFindsByNameInAnyCaseAndMakesOnlyWithAFactory) {
  made = 0;
  EXPECT_EQ(cache_.GetObj(nullptr, &CountedPlain), nullptr);
  EXPECT_EQ(cache_.GetObj("", &CountedPlain), nullptr);
  EXPECT_EQ(cache_.GetObj("/Missing.zml"), nullptr) << "no factory: nothing made";
  EXPECT_EQ(cache_.GetCount(), 0);
  EXPECT_EQ(made, 0);

  const refptr<GCacheObj> first = cache_.GetObj("/Index.zml", &CountedPlain, "");
  const refptr<GCacheObj> again = cache_.GetObj("/INDEX.ZML", &CountedPlain);
  EXPECT_EQ(first.get(), again.get());
  EXPECT_EQ(made, 1);
  EXPECT_EQ(first->GetName(), "/Index.zml") << "the first creator's spelling";
  EXPECT_EQ(first->GetFilePath(), "") << "an empty file is none";
  EXPECT_FALSE(first->IsDirty()) << "validated on the way out";
  EXPECT_TRUE(cache_.GetObj("/other", &CachedObject::Create, nullptr, true)->IsDirty()) << "unless asked not to";
}

TEST_F(ObjectCacheTest, TheDotIsTheObjectTheCallingThreadGenerates) {
  FakeThreadApplication application;
  GThread thread(application);
  current_thread = &thread;
  InstallValuesThreadProvider(&CurrentThread);
  EXPECT_EQ(cache_.GetObj("."), nullptr) << "nothing generated";

  refptr<CachedObject> page = new CachedObject("/page.zml", nullptr);
  thread.SetGenerator(page.get());
  const refptr<GCacheObj> dot = cache_.GetObj(".", nullptr, nullptr, true);
  EXPECT_EQ(dot.get(), page.get());
  EXPECT_TRUE(page->IsDirty());
  cache_.GetObj(".");
  EXPECT_FALSE(page->IsDirty());
  EXPECT_EQ(cache_.GetCount(), 0) << "the generator is not entered";
  // Undone by hand before the local thread goes, or the global and the provider would lead later
  // tests to a dead object. The checks above are EXPECTs, which do not leave the function; a
  // failing ASSERT would skip these lines.
  thread.SetGenerator(nullptr);
  InstallValuesThreadProvider(nullptr);
  current_thread = nullptr;
}

TEST_F(ObjectCacheTest, DirtyingAnUnknownNameMakesAPlainObjectForLaterUsers) {
  cache_.SetDirty("Orders");
  // ORDERS finds the entry made as Orders, so the three names leave two objects.
  cache_.SetDirty(std::vector<GStr>{"items", "ORDERS"});
  EXPECT_EQ(Names(cache_.ListObjects("gcacheobj", nullptr)).size(), 2u);
  const refptr<GCacheObj> orders = cache_.GetObj("orders", nullptr, nullptr, true);
  ASSERT_TRUE(orders);
  EXPECT_EQ(orders->GetName(), "Orders");
  EXPECT_TRUE(orders->IsDirty());

  refptr<CachedObject> page = dynamic_cast<CachedObject*>(cache_.GetObj("/list.zml", &CachedObject::Create).get());
  page->Uses("orders", nullptr, nullptr);
  cache_.SetDirty("ORDERS");
  EXPECT_TRUE(page->IsExpired()) << "its users expire";
  EXPECT_FALSE(page->IsDirty()) << "but are not dirtied: their own source did not change";
}

TEST_F(ObjectCacheTest, ExpiringAnAbsentNameMakesNothing) {
  EXPECT_FALSE(cache_.SetExpired("nobody"));
  EXPECT_EQ(cache_.GetCount(), 0);
  cache_.GetObj("somebody", &CachedObject::Create);
  EXPECT_TRUE(cache_.SetExpired("SOMEBODY"));
  EXPECT_EQ(cache_.SetAllExpired(), 1);
}

TEST_F(ObjectCacheTest, InsertingUnderAKeyReleasesTheObjectItHeld) {
  refptr<CachedObject> first = new CachedObject("/A.zml", nullptr);
  cache_.InsertObj(first.get());
  EXPECT_EQ(first->RefCount(), 2);
  refptr<CachedObject> second = new CachedObject("/a.zml", nullptr);
  cache_.InsertObj(second.get());
  EXPECT_EQ(first->RefCount(), 1) << "only the test holds it now";
  EXPECT_EQ(first->GetOwner(), nullptr);
  EXPECT_EQ(cache_.GetObj("/a.ZML").get(), second.get());
  EXPECT_EQ(second->GetOwner(), &cache_);

  // The first object's name still leads to the key, which the second object now holds, so removal
  // has to go by the object and not just by its name.
  first->RemoveFromCache();  // no longer the key's object: leaves it alone
  EXPECT_EQ(cache_.GetObj("/a.zml").get(), second.get());
  second->RemoveFromCache();
  EXPECT_EQ(cache_.GetObj("/a.zml"), nullptr);
  EXPECT_EQ(second->GetOwner(), nullptr);
}

TEST_F(ObjectCacheTest, AnObjectThatOutlivesItsCacheStillExpires) {
  refptr<CachedObject> kept;
  {
    // The inner block ends the cache while `kept` still holds the object. The cache has to clear
    // the owner as it goes: expiring an owned object waits for its cache's mutex, which no longer
    // exists after the block.
    EngineCache cache;
    kept = dynamic_cast<CachedObject*>(cache.GetObj("errors", &CachedObject::Create).get());
  }
  EXPECT_EQ(kept->GetOwner(), nullptr);
  kept->SetDirty(true, false);
  EXPECT_TRUE(kept->IsExpired());
}

TEST_F(ObjectCacheTest, InsertingAnObjectOfAnotherKindIsRefused) {
  refptr<FakeCacheObj> foreign = new FakeCacheObj("x");
  EXPECT_EQ(RaisedCode([&] { cache_.InsertObj(foreign.get()); }), "W001");
  EXPECT_EQ(cache_.GetCount(), 0);
}

// Holds the cache's mutex on another thread: a factory that waits while
// the cache runs it.
class HeldCache {
 public:
  // Returns only when the factory is running, so the mutex is held from then until the destructor.
  // The static pointers are set on the holder's own thread before it enters the cache, and the
  // factory reads them on that same thread.
  explicit HeldCache(EngineCache& cache) {
    holder_ = std::thread([this, &cache] {
      release_ = &released_;
      holding_ = &holding_promise_;
      cache.GetObj("holder", &HeldCache::HoldingFactory, nullptr, true);
    });
    holding_promise_.get_future().wait();
  }
  ~HeldCache() {
    // Release first, then join: the other way round, the factory would wait for a signal that
    // never comes. After the join the mutex is free again.
    released_.set_value();
    holder_.join();
  }

 private:
  static GCacheObj* HoldingFactory(const char* name, const char* file) {
    holding_->set_value();
    release_->get_future().wait();
    return CachedObject::Create(name, file);
  }
  // Static because the factory gets only a name and a file. Two HeldCache objects at once would
  // overwrite each other's pointers, so use one at a time.
  static inline std::promise<void>* release_ = nullptr;
  static inline std::promise<void>* holding_ = nullptr;
  std::promise<void> released_;
  std::promise<void> holding_promise_;
  std::thread holder_;
};

// Counts its collections.
class CollectedObject : public CachedObject {
 public:
  using CachedObject::CachedObject;
  void GC() override { collections.fetch_add(1); }
  std::atomic<int> collections{0};
};

TEST_F(ObjectCacheTest, TheCollectionSkipsItsTurnWhileTheMutexIsHeldAndLookupsRaiseW002) {
  EngineCache cache(CacheWaits{200, 50});
  refptr<CollectedObject> object = new CollectedObject("o", nullptr);
  cache.InsertObj(object.get());
  cache.GC();
  EXPECT_EQ(object->collections.load(), 1);
  {
    HeldCache held(cache);
    cache.GC();
    EXPECT_EQ(object->collections.load(), 1) << "skipped, silently";
    EXPECT_EQ(RaisedCode([&] { cache.GetObj("o"); }), "W002");
    EXPECT_EQ(RaisedCode([&] { cache.SetDirty("o"); }), "W002");
    EXPECT_EQ(RaisedCode([&] { object->SetExpired(false); }), "W002") << "an object's expiry waits for its cache";
  }
  cache.GC();
  EXPECT_EQ(object->collections.load(), 2);
}

TEST_F(ObjectCacheTest, ListsObjectsByClassInAnyCaseAndByAPatternOfTheirNames) {
  cache_.GetObj("/a.zml", &CachedObject::Create);
  cache_.GetObj("/b.xml", &CachedObject::Create);
  cache_.InsertObj(new CollectedObject("/c.zml", nullptr));
  ZenRegexp zml;
  zml.Compile("\\.zml$", "");
  auto sorted = [](std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    return names;
  };
  EXPECT_EQ(sorted(Names(cache_.ListObjects(nullptr, nullptr))), (std::vector<std::string>{"/a.zml", "/b.xml", "/c.zml"}));
  EXPECT_EQ(sorted(Names(cache_.ListObjects(nullptr, &zml))), (std::vector<std::string>{"/a.zml", "/c.zml"}));
  // Only the object's own class counts: /c.zml also matches the pattern and its class derives from
  // CachedObject, yet it is left out. CachedObject itself is listed under the name GCacheObj.
  EXPECT_EQ(Names(cache_.ListObjects("GCACHEOBJ", &zml)), std::vector<std::string>{"/a.zml"});
  EXPECT_EQ(Names(cache_.ListObjects("Collectedobject", nullptr)), std::vector<std::string>{"/c.zml"});
  EXPECT_TRUE(Names(cache_.ListObjects("GPageModel", nullptr)).empty());
}

TEST_F(ObjectCacheTest, FullPathsResolveAgainstTheBaseOrThePageBeingGenerated) {
  struct Case {
    const char* path;
    const char* base;
    const char* url;  // null: S030
  };
  // The base loses its last part: /a/b.zml gives /a/, so ../x climbs to /x, and a second step up
  // would leave the root, which is S030. Backslashes count as slashes, so the row with c and d
  // climbs from /a/b/ to /a/ and ends at /a/c/d.xml. Doubled slashes and single dots drop out.
  const Case cases[] = {
      {"../x", "/a/b.zml", "/x"},
      {"../../x", "/a/b.zml", nullptr},
      {"./x/../y", "/a/b.zml", "/a/y"},
      {"x", "/a/b.zml", "/a/x"},
      {"/abs//x/./y", "/a/b.zml", "/abs/x/y"},
      {"..\\c\\d.xml", "/a/b/c.zml", "/a/c/d.xml"},
      {"x", "a/b.zml", nullptr},  // the base must begin with "/"
      {"/..", "/a/b.zml", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    if (!c.url) {
      try {
        MakeFullPath(c.path, c.base);
        ADD_FAILURE() << "resolved";
      } catch (GFatalExc* raised) {
        // The exception is thrown as a pointer, so the handler has to free it; the unique_ptr does
        // so even when the ASSERT below leaves the test early.
        std::unique_ptr<GFatalExc> caught(raised);
        caught->Uncount();
        EXPECT_EQ(caught->GetError()->GetCode(), "S030");
        const ErrorAttribute* relpath = caught->GetError()->Attributes().Find("relpath");
        ASSERT_TRUE(relpath);
        EXPECT_EQ(relpath->text, c.path);
      }
      continue;
    }
    const FullPath full = MakeFullPath(c.path, c.base);
    EXPECT_EQ(full.url, c.url);
    // The physical path is the source directory with the URL put behind it, so one resolved path
    // gives both.
    EXPECT_EQ(full.physical.str(), environment_.source + c.url);
  }
  environment_.source.clear();
  EXPECT_TRUE(MakeFullPath("/x", nullptr).physical.IsEmpty()) << "no source directory";
}

class ModelPart : public PagePartView {
 public:
  // Plays the page being generated: the last part of this name is dropped, so x.xml resolves to
  // /shop/x.xml.
  GStr GetModelName() const override { return "/shop/cart.zml"; }
  void ThrowTagSyntaxError(const GStr&) override {}
};

TEST_F(ObjectCacheTest, WithoutABaseThePageBeingGeneratedIsTheBase) {
  FakeValuesThread thread;
  EXPECT_EQ(RaisedCode([] { MakeFullPath("x.xml", nullptr); }), "W001") << "no page part";
  ModelPart part;
  thread.page_part = &part;
  EXPECT_EQ(MakeFullPath("x.xml", nullptr).url, "/shop/x.xml");
}

TEST_F(ObjectCacheTest, IdentityKeysCarryWhatTheApplicationUses) {
  refptr<FakeIdentity> identities = new FakeIdentity("ident", nullptr);
  refptr<IdentityNode> ann = identities->Add(7, "ann");
  environment_.identities = identities.get();
  struct Case {
    bool identities_in_use;
    bool translations_on;
    IdentityNode* identity;
    const char* language;
    const char* key;
  };
  // A full key is an id, a dot, a language and an @ before the path. A part that is missing or
  // switched off is left out together with the dot; when neither remains, the @ goes too. Identity
  // 7 with en gives 7.en@/menu.xml, but 7@/menu.xml with translations off and en@/menu.xml with
  // identities off.
  const Case cases[] = {
      {true, true, ann.get(), "en", "7.en@/menu.xml"},
      {true, true, ann.get(), nullptr, "7@/menu.xml"},
      {true, true, nullptr, "de-CH", "de-CH@/menu.xml"},
      {true, false, ann.get(), "en", "7@/menu.xml"},
      {false, true, ann.get(), "en", "en@/menu.xml"},
      {false, false, ann.get(), "en", "/menu.xml"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    environment_.identities_in_use = c.identities_in_use;
    environment_.translations_on = c.translations_on;
    EXPECT_EQ(MakeIdentityKey("/menu.xml", c.identity, c.language), c.key);
    const IdentityKey parsed = ParseIdentityKey(c.key);
    EXPECT_EQ(parsed.identity.get(), c.identities_in_use ? c.identity : nullptr);
    EXPECT_EQ(parsed.language, c.translations_on && c.language ? c.language : "");
  }
  environment_.identities_in_use = true;
  environment_.translations_on = true;
  EXPECT_EQ(ParseIdentityKey("BA.en@/menu.xml").identity, nullptr) << "no identity has the label";
  // From here on the label BA takes the place of the id 7 in new keys, and the same key text that
  // found nobody above leads back to this identity.
  ann->SetRightsSet(GStr("ab12"), GStr("BA"));
  EXPECT_EQ(MakeIdentityKey("/menu.xml", ann.get(), "en"), "BA.en@/menu.xml") << "the label stands for the id";
  const IdentityKey labelled = ParseIdentityKey("BA.en@/menu.xml");
  EXPECT_EQ(labelled.identity.get(), ann.get()) << "the identity with that rights set";
  EXPECT_EQ(labelled.language, "en");
  EXPECT_EQ(ParseIdentityKey("9.en@/x").identity, nullptr) << "an unknown id";
  EXPECT_EQ(ParseIdentityKey("/menu.xml").language, "") << "no '@' after a language";
}

}  // namespace
