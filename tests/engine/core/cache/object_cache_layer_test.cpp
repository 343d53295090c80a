/*
 * Pins down what ObjectCache() gives with no layer installed and with one. Without a layer the
 * cache is still a usable object, but it keeps nothing, the catalogue objects come back null and
 * reading a data file raises an error. ScopedObjectCache puts a layer in place for the length of a
 * scope.
 */
#include <gtest/gtest.h>

#include "engine/core/cache/object_cache_layer.h"
#include "tests/fakes/fake_object_cache.h"
#include "tests/fakes/logged_test_environment.h"
#include "tests/fakes/raised_error.h"

namespace {

class ObjectCacheSeam : public ::testing::Test, protected LoggedTestEnvironment {};

GCacheObj* MakePlain(const char* name, const char* file) { return new FakeCacheObj(name, file); }

TEST_F(ObjectCacheSeam, WithoutTheLayerTheCacheIsEmptyAndMakesNoCatalogue) {
  std::unique_ptr<GCache> cache = ObjectCache().MakeCache();
  ASSERT_NE(cache, nullptr);
  EXPECT_EQ(cache->GetObj("param"), nullptr);
  EXPECT_EQ(cache->GetObj("", &MakePlain), nullptr);
  // A factory's object is handed out, not kept.
  refptr<GCacheObj> made = cache->GetObj("/a.zml", &MakePlain, "/src/a.zml");
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->GetFilePath().str(), "/src/a.zml");
  // Even an explicit insert leaves nothing behind: the lookup without a factory finds no object.
  cache->InsertObj(made);
  EXPECT_EQ(cache->GetObj("/a.zml"), nullptr);

  EXPECT_EQ(ObjectCache().MakePlainObject("x", nullptr), nullptr);
  EXPECT_EQ(ObjectCache().MakeComponents("/_components.xml", "/src/_components.xml"), nullptr);
  EXPECT_EQ(ObjectCache().MakeIdentity("ident", nullptr), nullptr);
  EXPECT_EQ(ObjectCache().MakeParam("param", true, false), nullptr);
  EXPECT_EQ(ObjectCache().MakeErrors("errors"), nullptr);
  EXPECT_EQ(ObjectCache().MakeTranslation("translation"), nullptr);
  EXPECT_EQ(ObjectCache().MakeRights("rights"), nullptr);
}

TEST_F(ObjectCacheSeam, WithoutTheLayerADataFileIsRefusedAsInvalid) {
  std::unique_ptr<GCache> cache = ObjectCache().MakeCache();
  // Read refuses by raising, not by an answer, so CatchRaised runs the call and hands over the
  // error for a look at its code, file and debug text.
  std::unique_ptr<GFatalExc> raised = CatchRaised([&] { cache->Read(0, GStr("key")); });
  ASSERT_NE(raised, nullptr);
  EXPECT_EQ(raised->GetError()->GetCode().str(), "C005");
  EXPECT_EQ(RaisedAttr(*raised, "file"), "test.wad");
  EXPECT_EQ(raised->GetError()->GetDebugInfo().str(), "This engine has no reader of application data files.");
}

TEST_F(ObjectCacheSeam, AnInstalledLayerServesUntilItIsRemoved) {
  // Declared outside the scope so that its address can still be compared after the removal.
  FakeObjectCache layer;
  {
    ScopedObjectCache use(layer);
    EXPECT_EQ(&ObjectCache(), &layer);
    std::unique_ptr<GCache> cache = ObjectCache().MakeCache();
    EXPECT_EQ(cache.get(), layer.cache);
  }
  EXPECT_NE(&ObjectCache(), &layer);
}

}  // namespace
