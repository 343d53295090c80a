// A use of a cached XML view and of a component, as pages make them once
// the objects are loaded: XMLUserModel::Find of a view in one language
// (the per-user name, the cache lookup and the validation of a clean
// object), and FindComponent of a method component (the request's key,
// the registry's lookup table, the entry's copy); on 1 and 8 threads
// sharing the objects.
#include <benchmark/benchmark.h>

#include <fstream>

#include "bench/page_bench_environment.h"
#include "engine/objects/xmlmodels/xml_user_model.h"
#include "engine/pages/components/component_registry.h"

namespace {

// Translations on, identities off: views are named "de@/menu.xml".
class ModelsEnvironment : public BenchEnvironment {
 public:
  bool TranslationsOn() override { return true; }
};

struct Shared {
  Shared() {
    std::ofstream(environment.source() + "/menu.xml")
        << "<ui><iface id='btn' color='red'/><instance id='b1' interface='btn'/><label uid='t1' text='x'/></ui>";
    std::ofstream(environment.source() + "/dav.zml") << "dav";
    std::ofstream(environment.source() + "/_components.xml")
        << "<components><method id='http_propfind' src='/dav.zml' auth='false'/></components>";
    InstallCacheEnvironment(&environment);
    registry = new ComponentRegistry("/_components.xml", (environment.source() + "/_components.xml").c_str());
    registry->Flush();
  }
  BenchGlobal global;
  ModelsEnvironment environment;
  refptr<ComponentRegistry> registry;
};

Shared& SharedObjects() {
  static Shared shared;
  return shared;
}

void BM_XmlUserModelFindCached(benchmark::State& state) {
  SharedObjects();
  XMLUserModel::Find("/menu.xml", nullptr, "de");
  for (auto _ : state) {
    refptr<XMLModel> view = XMLUserModel::Find("/menu.xml", nullptr, "de");
    benchmark::DoNotOptimize(view.get());
  }
}
BENCHMARK(BM_XmlUserModelFindCached)->Threads(1)->Threads(8)->Unit(benchmark::kMicrosecond);

void BM_FindComponentCached(benchmark::State& state) {
  ComponentRegistry& registry = *SharedObjects().registry;
  ComponentDefinition found;
  registry.FindComponent("http_propfind", "en", found);
  for (auto _ : state) {
    ComponentDefinition definition;
    benchmark::DoNotOptimize(registry.FindComponent("http_propfind", "en", definition));
  }
}
BENCHMARK(BM_FindComponentCached)->Threads(1)->Threads(8)->Unit(benchmark::kMicrosecond);

}  // namespace
