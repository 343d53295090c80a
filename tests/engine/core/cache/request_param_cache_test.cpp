#include "engine/core/cache/request_param_cache.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "tests/fakes/fake_object_cache.h"

namespace {

// Parameters whose stamp the test moves by hand; counts the reads.
class StampedParams : public FakeCachedObject<GCParam> {
 public:
  StampedParams() : FakeCachedObject("params") {}
  void ReadValues() override {}
  refptr<ZenItem> GetValue(const char* name) override {
    ++reads;
    if (reload_on_read) stamp = (stamp | 1) + 1;  // loaded afresh: the next even stamp
    const auto found = values.find(name);
    return found == values.end() ? nullptr : new ZenItem(found->second.c_str());
  }
  uint64_t Stamp() const override { return stamp; }

  std::map<std::string, std::string> values{{"strict_varscopes", "1"}};
  uint64_t stamp = 2;
  bool reload_on_read = false;
  int reads = 0;
};

GStr Text(const refptr<ZenItem>& value) { return value ? GStr(value->GetString()) : GStr("(none)"); }

TEST(RequestParamCacheTest, AValueAndAnAbsenceAreReadOnceWhileTheStampStays) {
  refptr<StampedParams> params = new StampedParams();
  RequestParamCache cache;
  cache.UseCatalogue(params);
  for (int round = 0; round < 3; ++round) {
    EXPECT_EQ(Text(cache.Get("strict_varscopes")), GStr("1"));
    EXPECT_EQ(Text(cache.Get("missing")), GStr("(none)"));
  }
  EXPECT_EQ(params->reads, 2);
}

// What happens between the first read and the second decides whether the
// second reads the catalogue again and what it sees.
TEST(RequestParamCacheTest, AValueIsReadAgainOnceItMayHaveChanged) {
  struct Case {
    const char* what;
    void (*between)(StampedParams&, RequestParamCache&);
    int reads;
  };
  const Case cases[] = {
      {"nothing", [](StampedParams&, RequestParamCache&) {}, 1},
      {"a reload", [](StampedParams& params, RequestParamCache&) { params.stamp += 2; }, 2},
      {"stale values", [](StampedParams& params, RequestParamCache&) { params.stamp += 1; }, 2},
      {"another identity", [](StampedParams&, RequestParamCache& cache) { cache.Clear(); }, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    refptr<StampedParams> params = new StampedParams();
    RequestParamCache cache;
    cache.UseCatalogue(params);
    EXPECT_EQ(Text(cache.Get("strict_varscopes")), GStr("1"));
    params->values["strict_varscopes"] = "0";
    c.between(*params, cache);
    EXPECT_EQ(Text(cache.Get("strict_varscopes")), GStr(c.reads == 1 ? "1" : "0"));
    EXPECT_EQ(params->reads, c.reads);
  }
}

TEST(RequestParamCacheTest, NothingIsKeptWhileTheValuesAreStale) {
  refptr<StampedParams> params = new StampedParams();
  params->stamp = 3;
  RequestParamCache cache;
  cache.UseCatalogue(params);
  cache.Get("strict_varscopes");
  cache.Get("strict_varscopes");
  EXPECT_EQ(params->reads, 2);
}

// A read that reloads the values makes what was kept before it old: the
// value kept before the reload is read again, the one read by it is kept.
TEST(RequestParamCacheTest, AReadThatReloadsDropsWhatWasKeptBefore) {
  refptr<StampedParams> params = new StampedParams();
  params->values["other"] = "x";
  RequestParamCache cache;
  cache.UseCatalogue(params);
  cache.Get("strict_varscopes");
  params->stamp += 1;  // stale: the next read reloads
  params->reload_on_read = true;
  cache.Get("other");
  params->reload_on_read = false;
  EXPECT_EQ(params->reads, 2);
  cache.Get("other");
  EXPECT_EQ(params->reads, 2);
  cache.Get("strict_varscopes");
  cache.Get("strict_varscopes");
  EXPECT_EQ(params->reads, 3);
}

}  // namespace
