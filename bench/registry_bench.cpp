// Costs of the registry store: a settings read through GRegKey (a freshness
// check of the files and a lookup in the snapshot), reloading a changed file,
// and a write (lock, re-read, temporary file, fsync, rename).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "engine/foundation/registry/gregkey.h"
#include "platform/registry_store.h"

namespace {

// A store on a temporary directory whose admin file holds one key of `values` values.
class BenchStore {
 public:
  explicit BenchStore(int values) {
    char pattern[] = "/tmp/kestro-bench-XXXXXX";
    dir_ = mkdtemp(pattern);
    std::ofstream config(dir_ + "/config.reg");
    config << "Windows Registry Editor Version 5.00\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tuvik Software\\Strovane\\app]\n";
    for (int i = 0; i < values; ++i) config << "\"value" << i << "\"=\"text " << i << "\"\n";
    config.close();
    platform::RegistryPaths paths;
    paths.config = dir_ + "/config.reg";
    paths.config_dir.clear();
    paths.state = dir_ + "/state.reg";
    store_ = std::make_unique<platform::RegistryStore>(paths);
    platform::RegistryStore::SetDefault(store_.get());
  }
  ~BenchStore() {
    platform::RegistryStore::SetDefault(nullptr);
    store_.reset();
    std::filesystem::remove_all(dir_);
  }
  platform::RegistryStore& store() { return *store_; }
  std::string config() const { return dir_ + "/config.reg"; }

 private:
  std::string dir_;
  std::unique_ptr<platform::RegistryStore> store_;
};

void BM_GRegKeyGetString(benchmark::State& state) {
  BenchStore bench(static_cast<int>(state.range(0)));
  GRegKey key(HKEY_LOCAL_MACHINE, "SOFTWARE\\Tuvik Software\\Strovane\\app");
  for (auto _ : state) benchmark::DoNotOptimize(key.GetString("value7", nullptr));
}
BENCHMARK(BM_GRegKeyGetString)->Arg(20)->Arg(500);

void BM_SnapshotAfterChange(benchmark::State& state) {
  BenchStore bench(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    std::filesystem::last_write_time(bench.config(), std::filesystem::file_time_type::clock::now());
    benchmark::DoNotOptimize(bench.store().Snapshot().get());
  }
}
BENCHMARK(BM_SnapshotAfterChange)->Arg(20)->Arg(500);

void BM_SetValue(benchmark::State& state) {
  BenchStore bench(20);
  std::vector<std::string> key = {"HKEY_LOCAL_MACHINE", "SOFTWARE", "Tuvik Software", "Kestro"};
  int n = 0;
  for (auto _ : state) bench.store().SetValue(key, {"counter", platform::kRegDword, std::string(4, static_cast<char>(++n))});
}
BENCHMARK(BM_SetValue);

}  // namespace
