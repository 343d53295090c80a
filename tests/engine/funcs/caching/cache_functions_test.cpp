// The object cache as pages take part in it: marks, dependencies, the
// object being generated and the facts of the objects held, on the
// engine's own cache over a source directory of the test.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <memory>
#include <string>

#include "engine/objects/cache/cached_object.h"
#include "engine/objects/cache/engine_cache.h"
#include "tests/engine/funcs/request_stage.h"
#include "tests/engine/objects/cache/cache_test_fixture.h"

namespace {

class CacheFunctions : public RequestStage {
 protected:
  CacheFunctions() {
    // The factory has to be in place before StartWith, since the cache that start-up leaves in
    // global_ is used a few lines further down.
    objects_.make_cache = [] { return std::make_unique<EngineCache>(); };
    objects_.make_catalogues = false;
    environment_.source = dir_ / "src";
    mkdir(environment_.source.c_str(), 0700);
    global_.reset();
    Configure("", "\"Default Context\"=\"main\"\n");
    database_.Configure("main", "MAINDSN");
    StartWith();
    // Comes last because GetCache needs the application that StartWith has just set up.
    environment_.application_cache = global_->GetCache();
  }

  // Runs `expressions` while the page generates the cached object of its
  // path.
  Served Generating(const std::vector<std::string>& expressions) {
    // The first callback runs before the expressions and makes the page's object the thread's
    // generator; the second clears it afterwards. Calls such as cache_deps and cache_info(".")
    // then have an object to act on, which they lack under a plain Get.
    EcbTestHost host("GET", kPage);
    return Serve(
        host, expressions,
        [](GHttpRequest& request) {
          const refptr<GCacheObj> page = GGlobal::Current()->GetCache()->GetObj(kPage, CachedObject::Create);
          request.GetThread()->SetGenerator(page.get());
        },
        [](GHttpRequest& request) { request.GetThread()->SetGenerator(nullptr); });
  }
  // No creation function is passed, so looking up a name does not make an object, and a name that
  // is not held gives null.
  refptr<GCacheObj> Held(const char* name) { return global_->GetCache()->GetObj(name, nullptr, nullptr, true); }

  TestCacheEnvironment environment_;
  // Declared after environment_ because its initialiser uses it. Both exist before the
  // constructor's body fills in the source directory and the application cache.
  ScopedCacheEnvironment use_environment_{environment_};
};

TEST_F(CacheFunctions, DirtyNowMakesAPlainObjectThatListsFindByClassAndPattern) {
  // The expressions run in order within one request, so the later ones see the "xa" made by the
  // first. Class and pattern may come in either order, and the class name matches whatever its
  // case. An unknown name is not an error: it counts as not expired and has empty lists.
  const Served served = Get({"cache_dirty(\"xa\", true)", "cache_objects(\"GCACHEOBJ\", ~/^x/)",
                             "cache_objects(~/^x/, \"gcacheobj\")", "cache_objects(\"OtherClass\")",
                             "cache_objects(~/a$/)", "cache_expired(\"nosuch\")", "cache_expired(\"xa\")",
                             "cache_info(\"nosuch\")", "cache_uses(\"nosuch\")"});
  EXPECT_EQ(FlatOf(served, 0), "true");
  EXPECT_EQ(FlatOf(served, 1), "[xa]");
  EXPECT_EQ(FlatOf(served, 2), "[xa]");
  EXPECT_EQ(FlatOf(served, 3), "[]");
  EXPECT_EQ(FlatOf(served, 4), "[xa]");
  EXPECT_EQ(FlatOf(served, 5), "false");
  EXPECT_EQ(FlatOf(served, 6), "true");
  EXPECT_EQ(FlatOf(served, 7), "[]");
  EXPECT_EQ(FlatOf(served, 8), "[]");
  ASSERT_NE(Held("xa"), nullptr);
  EXPECT_TRUE(Held("xa")->IsDirty());
  EXPECT_TRUE(Held("xa")->GetFacts().expired);
}

TEST_F(CacheFunctions, TheObjectBeingGeneratedTakesDependenciesCacheabilityAndReportsItsFacts) {
  // Comma, space and tab separate the names but the semicolon does not: the page depends on a,
  // "b;c" and z, and "b;c" is dirtied under that name further down.
  const Served served = Generating({"cache_deps(\"a, b;c\tz\")", "cache_uses()", "cache_uses(\".\")",
                                    "cache_cacheable(0)", "cache_cacheable()", "cache_info(\".\")"});
  EXPECT_EQ(FlatOf(served, 0), "undef");
  EXPECT_EQ(FlatOf(served, 1), "[a, b;c, z]");
  EXPECT_EQ(FlatOf(served, 2), "[a, b;c, z]");
  // Setting the value returns the previous one, so the 0 just stored shows up in the next call.
  EXPECT_EQ(FlatOf(served, 3), "1");
  EXPECT_EQ(FlatOf(served, 4), "0");
  EXPECT_EQ(FlatOf(served, 5),
            "[name=/public/page.zml, type=GCacheObj, file=, is_valid=true, is_dirty=false, is_expired=false, "
            "last_modified=2026-12-10 19:45:10, file_modified=, cacheable=0, uses=[a, b;c, z], etags=[]]");
  // The earliest expiry stands.
  Generating({"cache_expires((datetime)\"2030-01-01 00:00:00\")", "cache_expires((datetime)\"2031-01-01 00:00:00\")"});
  EXPECT_NE(dynamic_cast<CachedObject&>(*Held(kPage)).GetExpiresText().str().find("2030"), std::string::npos)
      << dynamic_cast<CachedObject&>(*Held(kPage)).GetExpiresText().str();
  // Dirtying a dependency reaches the output that used it.
  Get({"cache_dirty(\"b;c\", true)"});
  // Either mark will do: what matters is that the page no longer counts as fresh.
  EXPECT_TRUE(Held(kPage)->GetFacts().expired || Held(kPage)->IsDirty());

  // No object is being generated here, so there is nothing to change or report, and the calls
  // answer with undef or an empty list without raising an error.
  const Served plain = Get({"cache_cacheable(1)", "cache_info()", "cache_uses()", "cache_deps(\"later\")"});
  EXPECT_EQ(FlatOf(plain, 0), "undef");
  EXPECT_EQ(FlatOf(plain, 1), "[]");
  EXPECT_EQ(FlatOf(plain, 2), "[]");
}

TEST_F(CacheFunctions, UpdatedIsTheLatestFileOrChangeTime) {
  const std::string file = dir_.Write("src/f.txt", "x");
  // 1800000000 is 2027-01-15 08:00:00 UTC, the text expected below. Being later than the object's
  // own change time, it must win.
  const utimbuf times{1800000000, 1800000000};  // later than the object's change
  ASSERT_EQ(utime(file.c_str(), &times), 0);
  global_->GetCache()->GetObj("/f.txt", CachedObject::Create, file.c_str());
  // Several names need a list. A string is taken whole, comma included, so "/f.txt, none1" does
  // not find "/f.txt".
  const Served served = Get({"cache_updated(\"/f.txt\")", "cache_updated([\"none1\", \"none2\"])",
                             "cache_updated(\"/f.txt, none1\")"});
  EXPECT_EQ(FlatOf(served, 0), "2027-01-15 08:00:00");
  // Names that are not held still give a datetime, one with empty text, and not undef.
  EXPECT_EQ(Describe(served, 1), "datetime/0 ");
  EXPECT_EQ(FlatOf(served, 2), "");  // one name, which the cache does not hold
}

TEST_F(CacheFunctions, DirtyByNameWaitsForTheTransaction) {
  Held("orders");  // nothing held yet
  EcbTestHost host("GET", kPage);
  // The transaction is opened before the expressions and rolled back after them, so both calls run
  // inside it.
  const Served served = Serve(
      host, {"cache_dirty(\"orders\")", "cache_info(\"orders\")"},
      [](GHttpRequest& request) { ASSERT_NE(request.GetThread()->BeginTransaction("main", nullptr, nullptr), nullptr); },
      [](GHttpRequest& request) { request.GetThread()->Rollback(); request.GetThread()->EndTransaction(); });
  EXPECT_EQ(FlatOf(served, 0), "true");
  EXPECT_EQ(FlatOf(served, 1), "[]");  // not marked, not even made
  EXPECT_EQ(Held("orders"), nullptr);
  // Inside a transaction the name goes to the database, here as "dirty main orders", and the cache
  // itself is left alone.
  bool recorded = false;
  for (const std::string& line : database_.journal) recorded = recorded || line == "dirty main orders";
  EXPECT_TRUE(recorded);

  // With no transaction open the mark takes effect at once, and the object is made if it was
  // missing.
  const Served outside = Get({"cache_dirty(\"orders\")", "cache_dirty()"});
  EXPECT_EQ(FlatOf(outside, 0), "true");
  ASSERT_NE(Held("orders"), nullptr);
  EXPECT_TRUE(Held("orders")->IsDirty());
}

}  // namespace
