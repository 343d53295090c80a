// What running a helper program costs (the statistics database runs rrdtool
// once a minute and for every graph), and making temporary files.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "engine/foundation/files/unique_file_name.h"
#include "engine/foundation/system/exec_with_timeout.h"

namespace {

void BM_ExecWithTimeoutTrue(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(ExecWithTimeout({"/bin/true"}, 10));
}
BENCHMARK(BM_ExecWithTimeoutTrue)->Unit(benchmark::kMillisecond);

void BM_MakeUniqueFileName(benchmark::State& state) {
  char pattern[] = "/tmp/kestro-bench-XXXXXX";
  const std::string dir = mkdtemp(pattern);
  const char* previous = getenv("TMPDIR");
  const std::string saved = previous != nullptr ? previous : "";
  setenv("TMPDIR", dir.c_str(), 1);
  for (auto _ : state) benchmark::DoNotOptimize(MakeUniqueFileName("bench"));
  previous != nullptr ? setenv("TMPDIR", saved.c_str(), 1) : unsetenv("TMPDIR");
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_MakeUniqueFileName)->Unit(benchmark::kMicrosecond)->Iterations(2000);

}  // namespace
