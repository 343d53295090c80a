// The compression and file-store functions through the registry as
// templates call them (bench/files_peers.sh sets them beside PHP 8.2):
// - "gzip": gzip() of 16 MB of text at the default level;
// - "gunzip": gunzip() of its gzip form;
// - "rfs_read": rfs_read() of a 1 KB file of the store.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "engine/foundation/files/rfs_store.h"
#include "engine/funcs/library/function_library.h"
#include "engine/funcs/registry/zen_funcs.h"

namespace {

ZenFuncs& Registry() {
  static ZenFuncs registry(FunctionFamilies());
  return registry;
}

// 16 MB of text that compresses as logs do: lines of varying numbers.
std::string SixteenMegabytes() {
  std::string text;
  text.reserve(16 << 20);
  for (unsigned i = 0; text.size() < (16u << 20); ++i) {
    text += "2024-07-01 12:34:56 request " + std::to_string(i * 7919 % 100003) + " took " +
            std::to_string(i % 977) + " ms\n";
  }
  text.resize(16 << 20);
  return text;
}

void Call(benchmark::State& state, const char* name, ZenItem& first) {
  PositionalArguments arguments(1, -1, -1);
  arguments.Set(0, first);
  ZenItem result;
  for (auto _ : state) {
    if (!Registry().CallPositional(name, result, arguments)) state.SkipWithError("not called");
    benchmark::DoNotOptimize(result);
  }
}

void Gzip(benchmark::State& state) {
  const std::string text = SixteenMegabytes();
  ZenItem data(static_cast<const void*>(text.data()), static_cast<int>(text.size()));
  Call(state, "gzip", data);
}
BENCHMARK(Gzip)->Name("gzip")->Unit(benchmark::kMicrosecond);

void Gunzip(benchmark::State& state) {
  const std::string text = SixteenMegabytes();
  ZenItem data(static_cast<const void*>(text.data()), static_cast<int>(text.size()));
  ZenItem packed;
  PositionalArguments arguments(1, -1, -1);
  arguments.Set(0, data);
  Registry().CallPositional("gzip", packed, arguments);
  Call(state, "gunzip", packed);
}
BENCHMARK(Gunzip)->Name("gunzip")->Unit(benchmark::kMicrosecond);

// A store in a directory of its own holding "k.bin" of 1024 bytes.
class BenchStore {
 public:
  BenchStore() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kestro-bench-XXXXXX").string();
    root_ = mkdtemp(pattern.data());
    std::ofstream(root_ + "/k.bin", std::ios::binary) << std::string(1024, 'k');
    Installed() = std::make_shared<RfsStore>(GStr(root_.c_str()), RfsStore::kNoLimit);
    InstallRfsStoreProvider([] { return Installed(); });
  }
  ~BenchStore() {
    InstallRfsStoreProvider(nullptr);
    Installed().reset();
    std::filesystem::remove_all(root_);
  }

 private:
  static std::shared_ptr<RfsStore>& Installed() {
    static std::shared_ptr<RfsStore> store;
    return store;
  }
  std::string root_;
};

void RfsRead(benchmark::State& state) {
  const BenchStore store;
  ZenItem name("k.bin");
  Call(state, "rfs_read", name);
}
BENCHMARK(RfsRead)->Name("rfs_read")->Unit(benchmark::kMicrosecond);

}  // namespace
