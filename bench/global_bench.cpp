// What the application object's shared parts cost once made: the look at the
// member that every GetCache after the first is (no lock), and how fast the
// digest of a packaged application data file is checked at start-up.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <random>
#include <string>

#include "engine/core/global/data_file_digest.h"
#include "engine/core/global/gglobal.h"
#include "engine/foundation/settings/gsettings.h"
#include "tests/fakes/temp_dir.h"

namespace {

void BM_GetCacheFastPath(benchmark::State& state) {
  GGlobal global(false, "bench");
  global.GetCache();
  for (auto _ : state) benchmark::DoNotOptimize(global.GetCache());
}
BENCHMARK(BM_GetCacheFastPath);

// The file's body: random bytes, as a deflated and deciphered one is.
void BM_DataFileDigest(benchmark::State& state) {
  const size_t size = static_cast<size_t>(state.range(0));
  std::string body(size, '\0');
  std::mt19937_64 random(7);
  for (char& byte : body) byte = static_cast<char>(random());
  TempDir dir;
  const std::string path = dir.Write("app.wad", body);
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  const GStr signature(kDefaultDataFileSignature);
  for (auto _ : state) {
    lseek(fd, 0, SEEK_SET);
    benchmark::DoNotOptimize(DataFileDigest(fd, static_cast<int64_t>(size), signature));
  }
  close(fd);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(size));
}
BENCHMARK(BM_DataFileDigest)->Arg(1 << 20)->Arg(16 << 20);

}  // namespace
