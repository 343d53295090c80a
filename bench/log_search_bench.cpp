// How long the log viewer's search for a moment takes in a 100 MB log: a
// binary search that reads a few hundred bytes per step. The log (lines one
// second apart in the three stamp forms) is generated once in a temporary
// directory; every search asks for another moment.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "engine/core/sysinfo/find_log_timestamp.h"
#include "engine/core/sysinfo/log_window.h"
#include "engine/foundation/time/gdatetime.h"
#include "tests/fakes/generated_log.h"
#include "tests/fakes/temp_dir.h"

namespace {

constexpr int64_t kLogBytes = 100LL * 1024 * 1024;

int64_t Start() {
  GDateTime day;
  day.Parse("2026-12-01");
  return day.ToTime(false);
}

struct BenchLog {
  BenchLog() { lines = WriteGeneratedLog(path, kLogBytes, Start(), 1); }
  TempDir dir;
  std::string path = dir / "big.log";
  int64_t lines = 0;
};

BenchLog& Log() {
  static BenchLog log;
  return log;
}

void BM_FindLogTimestamp100MB(benchmark::State& state) {
  BenchLog& log = Log();
  FILE* file = fopen(log.path.c_str(), "rb");
  fseeko(file, 0, SEEK_END);
  const int64_t size = ftello(file);
  int64_t step = 0;
  for (auto _ : state) {
    GDateTime target;
    target.SetTime(Start() + (step * 7919) % log.lines, true);
    ++step;
    benchmark::DoNotOptimize(FindLogTimestamp(file, target.Format().c_str(), 0, size, false));
  }
  fclose(file);
}
BENCHMARK(BM_FindLogTimestamp100MB)->Unit(benchmark::kMicrosecond);

// The whole answer of a page with a from-date: the search and a 1 MB window.
void BM_LogWindowFromDate100MB(benchmark::State& state) {
  BenchLog& log = Log();
  FILE* file = fopen(log.path.c_str(), "rb");
  LogWindowOptions options;
  int64_t step = 0;
  for (auto _ : state) {
    GDateTime target;
    target.SetTime(Start() + (step * 7919) % log.lines, true);
    ++step;
    options.from = target.Format();
    size_t shown = 0;
    WriteLogWindow(file, options, [&shown](std::string_view text) { shown += text.size(); });
    benchmark::DoNotOptimize(shown);
  }
  fclose(file);
}
BENCHMARK(BM_LogWindowFromDate100MB)->Unit(benchmark::kMicrosecond);

}  // namespace
