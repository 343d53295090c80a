// Costs of the registry store: a settings read through GRegKey (a freshness
// check of the files and a lookup in the snapshot), reloading a changed file
// (also of one key with a hundred thousand values and of a hundred thousand
// keys), and a write (lock, re-read, temporary file, fsync, rename).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "engine/foundation/registry/gregkey.h"
#include "platform/registry/registry_store.h"

namespace {

// An admin file of one key with `values` values.
std::string OneKeyOfValues(int values) {
  std::string text = "Windows Registry Editor Version 5.00\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tuvik Software\\Strovane\\app]\n";
  for (int i = 0; i < values; ++i) text += "\"value" + std::to_string(i) + "\"=\"text " + std::to_string(i) + "\"\n";
  return text;
}

// An admin file of `keys` keys with a value each, a hundred to a parent key.
std::string TreeOfKeys(int keys) {
  std::string text = "Windows Registry Editor Version 5.00\n";
  for (int i = 0; i < keys; ++i) {
    text += "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tree\\group" + std::to_string(i / 100) + "\\key" + std::to_string(i) + "]\n";
    text += "\"value\"=\"text " + std::to_string(i) + "\"\n";
  }
  return text;
}

// A store on a temporary directory whose admin file holds `config_text`.
class BenchStore {
 public:
  explicit BenchStore(const std::string& config_text) {
    char pattern[] = "/tmp/kestro-bench-XXXXXX";
    dir_ = mkdtemp(pattern);
    std::ofstream(dir_ + "/config.reg") << config_text;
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
  BenchStore bench(OneKeyOfValues(static_cast<int>(state.range(0))));
  GRegKey key(HKEY_LOCAL_MACHINE, "SOFTWARE\\Tuvik Software\\Strovane\\app");
  for (auto _ : state) benchmark::DoNotOptimize(key.GetString("value7", nullptr));
}
BENCHMARK(BM_GRegKeyGetString)->Arg(20)->Arg(500);

// A reader's snapshot after the admin file changed: the file read, parsed and merged.
void SnapshotAfterChange(benchmark::State& state, const std::string& config_text) {
  BenchStore bench(config_text);
  for (auto _ : state) {
    std::filesystem::last_write_time(bench.config(), std::filesystem::file_time_type::clock::now());
    benchmark::DoNotOptimize(bench.store().Snapshot().get());
  }
}

void BM_SnapshotAfterChange(benchmark::State& state) {
  SnapshotAfterChange(state, OneKeyOfValues(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_SnapshotAfterChange)->Arg(20)->Arg(500);
BENCHMARK(BM_SnapshotAfterChange)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_SnapshotAfterChangeOfKeyTree(benchmark::State& state) {
  SnapshotAfterChange(state, TreeOfKeys(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_SnapshotAfterChangeOfKeyTree)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_SetValue(benchmark::State& state) {
  BenchStore bench(OneKeyOfValues(20));
  std::vector<std::string> key = {"HKEY_LOCAL_MACHINE", "SOFTWARE", "Tuvik Software", "Kestro"};
  int n = 0;
  for (auto _ : state) bench.store().SetValue(key, {"counter", platform::kRegDword, std::string(4, static_cast<char>(++n))});
}
BENCHMARK(BM_SetValue);

}  // namespace
