// What a use of a clean cached object costs (its lookup by name and its
// validation), alone and with eight threads after the same object, and what
// expiring an object that 1,000 objects use costs.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "engine/objects/cache/cached_object.h"
#include "engine/objects/cache/engine_cache.h"

namespace {

EngineCache& SharedCache() {
  static EngineCache* cache = [] {
    auto* made = new EngineCache();
    made->GetObj("/Index.zml", &CachedObject::Create);
    // An object with a file: its file is looked at every 10 s.
    made->GetObj("/self", &CachedObject::Create, "/proc/self/exe");
    return made;
  }();
  return *cache;
}

void BM_GetObjValidateClean(benchmark::State& state) {
  EngineCache& cache = SharedCache();
  for (auto _ : state) {
    refptr<GCacheObj> object = cache.GetObj("/index.zml");
    benchmark::DoNotOptimize(object.get());
  }
}
BENCHMARK(BM_GetObjValidateClean)->Threads(1)->Threads(8);

void BM_GetObjValidateCleanWithFile(benchmark::State& state) {
  EngineCache& cache = SharedCache();
  for (auto _ : state) {
    refptr<GCacheObj> object = cache.GetObj("/self");
    benchmark::DoNotOptimize(object.get());
  }
}
BENCHMARK(BM_GetObjValidateCleanWithFile)->Threads(1)->Threads(8);

void BM_SetExpiredThousandUsers(benchmark::State& state) {
  EngineCache cache;
  const refptr<GCacheObj> table = cache.GetObj("orders", &CachedObject::Create);
  std::vector<refptr<GCacheObj>> users;
  for (int i = 0; i < 1000; ++i) {
    users.push_back(cache.GetObj(("/page" + std::to_string(i) + ".zml").c_str(), &CachedObject::Create));
    users.back()->Uses("orders", nullptr, nullptr);
  }
  for (auto _ : state) table->SetExpired(true);
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_SetExpiredThousandUsers);

}  // namespace
